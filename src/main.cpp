// 한결현장: program start. Fixes the folders, installs the holiday calendar, builds the top-level
// window with the main window inside and runs the event loop until the window closes.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <memory>

#include <QApplication>
#include <QFileInfo>
#include <QMainWindow>

#ifdef HANGYEOL_EARLY_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#include "core/base/error.h"
#include "core/base/http.h"
#include "core/base/settings.h"
#include "core/calendar/holidays.h"
#include "core/base/paths.h"
#include "ui/main/app.h"
#include "ui/common/ask.h"
#include "ui/main/controller.h"
#include "ui/main/paint_probe.h"
#include "ui/main/screenshot.h"
#include "ui/main/startup.h"
#include "ui/main/updater.h"
#include "ui/common/style.h"

namespace {

// A bundle carries the Qt plugins built with its own Qt libraries; they must win over any of the
// system's. Looked up before the application object exists, as the platform plugin loads then.
void prefer_bundled_plugins()
{
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    const QString plugins = QFileInfo(exe.canonicalFilePath()).absolutePath() + QStringLiteral("/_internal/plugins");
    if (exe.exists() && QFileInfo(plugins).isDir()) {
        QCoreApplication::addLibraryPath(plugins);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Setting up the window system takes the main thread a good while, mostly waiting for the
    // display; the data file and fontconfig's set-up (its configuration files and font caches,
    // which the first text drawn needs) need neither and are read meanwhile. The application
    // object would set the locale from the environment: it is set first, so that the numbers of
    // the data file are read under the same locale throughout.
    std::setlocale(LC_ALL, "");
    core::EarlyRead early_data = core::EarlyRead::start();
#ifdef HANGYEOL_EARLY_FONTCONFIG
    std::future<FcBool> early_fonts = std::async(std::launch::async, [] { return FcInit(); });
#endif
    // The help menu stays in the window on every desktop, where the layout and the screenshots
    // expect it. Offering it to a desktop-wide menu bar would also cost the start a blocking
    // question to the session bus (a connection and a round trip, or a failed attempt to reach
    // one) before the window is first drawn.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    prefer_bundled_plugins();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("한결현장"));
    app.setFont(ui::style::font());
    core::paths::init(QCoreApplication::applicationDirPath());
    // A test run may trust its own certificate authority (README); normally this is empty.
    core::http::set_test_ca_file(core::Settings().test_ca_file());

    try {
        const std::shared_ptr<const core::holidays::Calendar> calendar
            = core::holidays::Calendar::from_files(core::paths::data_dir(), core::paths::user_dir());
        core::holidays::install(calendar);
        // A temporary holiday the user added but that was not taken moves no deadline: tell them
        // once, before any list is counted with it.
        if (!calendar->ignored_lines().empty()) {
            ui::ask::warning(nullptr, QStringLiteral("공휴일 추가 파일 확인"),
                             core::holidays::ignored_report(calendar->user_file(), calendar->ignored_lines()));
        }
    } catch (const core::Error& e) {
        // Deadlines still count, with weekends only; the user must know a holiday may be missed.
        ui::ask::warning(nullptr, QStringLiteral("공휴일 자료 오류"),
                         e.text() + QStringLiteral("\n\n공휴일 없이 주말만 빼고 기한을 계산합니다."));
    }

    std::unique_ptr<ui::Controller> ctl;
    try {
        ctl = std::make_unique<ui::Controller>(QString(), QString(), std::move(early_data));
    } catch (const core::Error& e) {
        // The main window cannot work without its catalogue: say which file failed and stop.
        const QString path = core::paths::data_file(QStringLiteral("업무목록.csv"));
        ui::ask::error(nullptr, ui::CATALOG_ERROR_TITLE, ui::catalog_error_text(e.text(), path));
        return 1;
    }

    ui::paint_probe::arm(ctl->window());
    ctl->window()->show();
    // The automatic update check, in the background so that the start never waits for the
    // network; a screenshot run asks for no prompts.
    if (!ui::screenshot::arm(*ctl)) {
        ctl->updater()->_check_for_update(false);
    }
    const int rc = app.exec();
    // A notification still being handed to the desktop or an update check still waiting for the
    // server must not keep the closed program alive (Qt would wait for their threads); every
    // change is already saved.
    if ((ctl->app() && ctl->app()->startup().last_send().isRunning()) || ctl->updater()->busy()) {
        std::fflush(nullptr);
        std::_Exit(rc);
    }
    return rc;
}
