#include "ui/main/updater.h"

#include <cstdio>
#include <cstdlib>

#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "core/base/paths.h"
#include "core/base/settings.h"
#include "core/base/version.h"
#include "core/platform/shell.h"
#include "ui/common/ask.h"
#include "ui/common/style.h"
#include "ui/main/settings_window.h"

namespace ui {

namespace up = core::update;

namespace {

QString current_version()
{
    return QString::fromLatin1(core::APP_VERSION);
}

QString log_path()
{
    return core::paths::user_file(QString::fromUtf8(up::LOG_FILE));
}

void log_event(const QString& event)
{
    up::append_log(log_path(), up::log_line(QDateTime::currentDateTime(), current_version(), event));
}

// The download cannot be stopped halfway without leaving its files behind, so the window that
// shows it does not close on Escape or the window's close button; the outcome closes it.
class ProgressWindow : public QDialog
{
public:
    ProgressWindow(QWidget* parent, const QString& text)
        : QDialog(parent)
    {
        setObjectName(QStringLiteral("update_progress_dialog"));
        setWindowTitle(QString::fromUtf8(up::PROGRESS_TITLE));
        setModal(true);
        setFixedSize(360, 120);
        auto* label = new QLabel(text, this);
        label->setObjectName(QStringLiteral("update_progress_label"));
        label->setAlignment(Qt::AlignCenter);
        label->setFont(style::font());
        auto* box = new QVBoxLayout(this);
        box->addWidget(label);
    }

    void reject() override
    {
    }
};

} // namespace

Updater::Updater(QWidget* window, Hooks hooks)
    : QObject(window)
    , window_(window)
    , hooks_(std::move(hooks))
    , executable_(QCoreApplication::applicationFilePath())
{
    if (!hooks_.start_script) {
        hooks_.start_script = &up::start_script;
    }
    if (!hooks_.end_program) {
        hooks_.end_program = [] {
            // Every change is saved when it is made; nothing is left to tidy.
            std::fflush(nullptr);
            std::_Exit(0);
        };
    }
    connect(&check_, &QFutureWatcher<up::CheckResult>::finished, this, [this] {
        const bool manual = manual_;
        manual_ = false;
        _show_check(check_.result(), manual);
    });
    connect(&download_, &QFutureWatcher<up::Outcome>::finished, this,
            [this] { _downloaded(latest_, download_.result()); });
}

Updater::~Updater() = default;

QDialog* Updater::make_progress_window(QWidget* parent, const QString& latest)
{
    return new ProgressWindow(parent, up::progress_text(latest));
}

bool Updater::busy() const
{
    return check_.isRunning() || download_.isRunning();
}

void Updater::set_executable(const QString& path)
{
    executable_ = path;
}

void Updater::_check_for_update(bool manual)
{
    manual_ = manual_ || manual;
    if (check_.isRunning()) {
        return;
    }
    const QString vendor = core::Settings().vendor_url();
    check_.setFuture(QtConcurrent::run([vendor] {
        const up::CheckResult r = up::fetch_versions(vendor, current_version());
        log_event(up::check_event(r));
        return r;
    }));
}

void Updater::_show_check(const up::CheckResult& r, bool manual)
{
    const QString current = current_version();
    const QString check_title = QString::fromUtf8(up::CHECK_TITLE);
    if (!r.ok()) {
        if (manual) {
            const QString vendor = core::Settings().vendor_url();
            if (vendor.isEmpty()) {
                offer_settings(window_, check_title, QStringLiteral("홈페이지"));
            } else {
                ask::warning(window_, check_title, up::unreachable_text(vendor, r.failure_kind));
            }
        }
    } else if (r.offers_update(current)) {
        const QString title = QString::fromUtf8(up::OFFER_TITLE);
        if (core::paths::layout_of(QFileInfo(executable_).absolutePath()) == core::paths::Layout::Installed) {
            // Files of a system package belong to its package manager.
            ask::info(window_, title, up::package_text(r.latest, current, r.notice));
        } else if (ask::yes_no(window_, title, up::offer_text(r.latest, current, r.notice))) {
            emit check_done();
            _apply_auto_update(r.latest);
            return;
        }
    } else if (manual) {
        ask::info(window_, check_title, up::latest_text(current));
    }
    emit check_done();
}

void Updater::_apply_auto_update(const QString& latest_version)
{
    if (download_.isRunning()) {
        return;
    }
    const QString base = QFileInfo(executable_).absolutePath();
    if (core::paths::layout_of(base) != core::paths::Layout::Bundle) {
        ask::info(window_, QString::fromUtf8(up::DEV_TITLE), up::dev_text());
        emit update_failed();
        return;
    }
    progress_ = make_progress_window(window_, latest_version);
    progress_->show();

    up::DownloadPlan plan;
    plan.vendor_url = core::Settings().vendor_url();
    plan.base_dir = base;
    plan.current = current_version();
    plan.public_key = core::Settings().update_pubkey();
    latest_ = latest_version;
    download_.setFuture(QtConcurrent::run([plan] { return up::download_update(plan); }));
}

void Updater::_fail(const QString& text)
{
    up::remove_download_files(QFileInfo(executable_).absolutePath());
    ask::error(window_, QString::fromUtf8(up::FAILED_TITLE), text);
    emit update_failed();
}

void Updater::_downloaded(const QString& latest, const up::Outcome& outcome)
{
    if (progress_) {
        progress_->hide();
        progress_->deleteLater();
    }
    if (outcome.kind == up::Outcome::Kind::Failed) {
        _fail(up::failed_text(outcome.text));
        return;
    }
    if (outcome.kind == up::Outcome::Kind::Refused) {
        // What was wrong goes to the log; the user hears what to do.
        log_event(up::verify_event(outcome.text));
        _fail(up::incomplete_text());
        return;
    }
    const QFileInfo exe(executable_);
    const bool windows = core::platform::is_windows();
    const QString extracted = exe.absolutePath() + QLatin1Char('/') + QLatin1String(up::EXTRACTED);
    if (!up::is_complete(extracted, exe.fileName(), windows)) {
        _fail(up::incomplete_text());
        return;
    }
    const up::ScriptForm form = windows ? up::ScriptForm::Batch : up::ScriptForm::Shell;
    up::ScriptArgs args;
    if (!up::prepare_script(form, exe.absoluteFilePath(), QCoreApplication::applicationPid(), &args)) {
        _fail(up::failed_text(QStringLiteral("업데이트 스크립트를 쓰지 못했습니다")));
        return;
    }
    ask::info(window_, QString::fromUtf8(up::READY_TITLE), up::ready_text(latest));
    QString error;
    if (!hooks_.start_script(form, args, &error)) {
        QFile::remove(args.script);
        _fail(up::failed_text(error));
        return;
    }
    emit script_started();
    QTimer::singleShot(up::EXIT_DELAY_MS, this, [this] { hooks_.end_program(); });
}

} // namespace ui
