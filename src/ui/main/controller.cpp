#include "ui/main/controller.h"

#include <QAction>
#include <QFileInfo>
#include <QFrame>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

#include "core/base/paths.h"
#include "core/base/version.h"
#include "core/base/settings.h"
#include "core/platform/shell.h"
#include "ui/main/app.h"
#include "ui/main/paint_probe.h"
#include "ui/main/settings_window.h"
#include "ui/common/ask.h"
#include "ui/main/startup.h"
#include "ui/main/updater.h"
#include "ui/common/style.h"
#include "ui/common/widgets.h"

namespace ui {

const QString CATALOG_ERROR_TITLE = QStringLiteral("업무목록 오류");
const QString DATA_PROBLEM_TITLE = QStringLiteral("현장 자료 오류");

namespace {

const QString VENDOR_WHAT = QStringLiteral("홈페이지");

QString version()
{
    return QString::fromLatin1(core::APP_VERSION);
}

} // namespace

QString Controller::window_title()
{
    return QStringLiteral("한결현장 - 감리원 업무지침 안내 (v%1)").arg(version());
}

QString Controller::version_text()
{
    const QString vendor = core::Settings().vendor_url();
    return QStringLiteral("한결현장 v%1\n").arg(version())
        + (vendor.isEmpty() ? core::Settings::not_configured_text(VENDOR_WHAT) : vendor);
}

Controller::Controller(const QString& data_file, const QString& catalog_file, core::EarlyRead early)
    : window_(std::make_unique<QMainWindow>())
{
    window_->setObjectName(QStringLiteral("main_window"));
    window_->setWindowTitle(window_title());
    resize_within_screen(window_.get(), 1220, 820);
    QPalette pal = window_->palette();
    pal.setColor(QPalette::Window, QColor(QLatin1String(style::WINDOW_BG)));
    window_->setPalette(pal);
    window_->setAutoFillBackground(true);

    // A missing or unreadable icon leaves the toolkit's default; nothing to report. Reading its
    // seven sizes and handing them to the window system waits until the window is first drawn:
    // the picture does not show the icon, and the start would wait for both.
    if (const QString icon = icon_file(); !icon.isEmpty()) {
        paint_probe::after_first_paint(window_.get(), [w = window_.get(), icon] { w->setWindowIcon(QIcon(icon)); });
    }

    container_ = new QFrame(window_.get());
    container_->setObjectName(QStringLiteral("container_frame"));
    auto* fill = new QVBoxLayout(container_);
    fill->setContentsMargins(0, 0, 0, 0);
    window_->setCentralWidget(container_);

    QMenu* help = window_->menuBar()->addMenu(QStringLiteral("도움말"));
    help->setObjectName(QStringLiteral("help_menu"));
    help->setTearOffEnabled(false);
    guide_ = help->addAction(QStringLiteral("처음 사용 안내"));
    guide_->setObjectName(QStringLiteral("guide_action"));
    manual_ = help->addAction(QStringLiteral("사용설명서 (홈페이지)"));
    manual_->setObjectName(QStringLiteral("manual_action"));
    update_ = help->addAction(QStringLiteral("업데이트 확인"));
    update_->setObjectName(QStringLiteral("update_action"));
    updater_ = new Updater(window_.get());
    connect(update_, &QAction::triggered, updater_, [this] { updater_->_check_for_update(true); });
    settings_ = help->addAction(QStringLiteral("설정…"));
    settings_->setObjectName(QStringLiteral("settings_action"));
    connect(settings_, &QAction::triggered, this, [this] { open_settings(window_.get()); });
    version_ = help->addAction(QStringLiteral("버전 정보 (v%1)").arg(version()));
    version_->setObjectName(QStringLiteral("version_action"));
    connect(manual_, &QAction::triggered, this, &Controller::open_manual);
    connect(version_, &QAction::triggered, this, &Controller::show_version);

    app_ = new App(container_, data_file, catalog_file, std::move(early));
    fill->addWidget(app_);

    // A data file that could be neither read nor kept aside is the only copy of the user's sites:
    // say so before the start-up windows offer anything that would be saved.
    if (const std::optional<QString>& problem = app_->store().load_problem()) {
        ask::warning(window_.get(), DATA_PROBLEM_TITLE, *problem);
    }

    // The start-up windows and the reminders belong to the running program, not to every App a
    // test builds: the top-level window arms them.
    app_->startup().arm();
    connect(guide_, &QAction::triggered, app_, [this] { app_->startup()._show_guide(false); });
}

Controller::~Controller() = default;

void Controller::open_manual()
{
    const QString url = core::Settings().manual_url();
    if (url.isEmpty()) {
        offer_settings(window_.get(), QStringLiteral("사용설명서"), VENDOR_WHAT);
        return;
    }
    const core::platform::Opened opened = core::platform::open_url(url);
    if (!opened.ok()) {
        ask::warning(window_.get(), QStringLiteral("사용설명서"), opened.error);
    }
}

void Controller::show_version()
{
    ask::info(window_.get(), QStringLiteral("버전"), version_text());
}

QString icon_file()
{
    // Beside the program in the shipped bundle and the build tree; a system install keeps the
    // program in a folder of programs and the icon with the rest of its data.
    const QStringList places = {core::paths::base_dir() + QStringLiteral("/app_icon.ico"),
                                core::paths::data_dir() + QStringLiteral("/icons/app_icon.ico")};
    for (const QString& f : places) {
        if (QFileInfo::exists(f)) {
            return f;
        }
    }
    return {};
}

QString catalog_error_text(const QString& message, const QString& path)
{
    return message + QStringLiteral("\n\n파일: ") + path;
}

} // namespace ui
