#include "ui/common/progress_runner.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>

#include <QCloseEvent>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QLabel>
#include <QMutex>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QtConcurrent>

#include "core/base/error.h"
#include "ui/common/style.h"

namespace ui {

namespace {

const QString PREPARING = QStringLiteral("준비 중...");
const QString UNKNOWN_FAILURE = QStringLiteral("알 수 없는 오류로 작업을 끝내지 못했습니다.");

QString files_text(qint64 done, qint64 total)
{
    return QStringLiteral("%1 / %2개 파일").arg(done).arg(total);
}

// The progress pair as the task last reported it. The task writes, the window thread reads;
// `posted` keeps at most one repaint request in flight however fast the task reports.
struct Shared
{
    QMutex mutex;
    qint64 done = 0;
    qint64 total = 0;
    std::atomic<bool> posted{false};
};

} // namespace

ProgressDialog::ProgressDialog(QWidget* parent, const QString& title)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("progress_dialog"));
    setWindowTitle(title);
    setModal(true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 16);
    root->setSpacing(8);
    root->setSizeConstraint(QLayout::SetFixedSize);

    label_ = new QLabel(PREPARING, this);
    label_->setObjectName(QStringLiteral("progress_label"));
    label_->setFont(style::font());
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("progress_bar"));
    bar_->setRange(0, 1);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    bar_->setFixedWidth(380);
    root->addWidget(label_);
    root->addWidget(bar_);
}

void ProgressDialog::show_progress(qint64 done, qint64 total)
{
    if (total == 0) {
        return;
    }
    // QProgressBar counts in int; file counts beyond that are scaled to keep the proportion.
    const qint64 limit = std::numeric_limits<int>::max();
    const qint64 scale = total > limit ? total / limit + 1 : 1;
    bar_->setRange(0, static_cast<int>(total / scale));
    bar_->setValue(static_cast<int>(std::clamp<qint64>(done, 0, total) / scale));
    label_->setText(files_text(done, total));
}

void ProgressDialog::finish()
{
    finished_ = true;
    accept();
}

void ProgressDialog::reject()
{
    // Escape and the close button land here; the task cannot be stopped, so the window stays.
    if (finished_) {
        QDialog::reject();
    }
}

void ProgressDialog::closeEvent(QCloseEvent* event)
{
    if (finished_) {
        QDialog::closeEvent(event);
    } else {
        event->ignore();
    }
}

namespace detail {

std::optional<QString>
run_with_progress(QWidget* parent, const QString& title, const std::function<void(const Progress&)>& work)
{
    ProgressDialog dialog(parent, title);
    QPointer<ProgressDialog> target(&dialog);
    auto shared = std::make_shared<Shared>();

    const Progress prog = [shared, target](qint64 done, qint64 total) {
        {
            QMutexLocker lock(&shared->mutex);
            shared->done = done;
            shared->total = total;
        }
        if (!shared->posted.exchange(true)) {
            // Queued to the window's thread; a window already gone drops the call with it.
            QMetaObject::invokeMethod(
                target.data(),
                [shared, target] {
                    shared->posted = false;
                    qint64 d = 0;
                    qint64 t = 0;
                    {
                        QMutexLocker lock(&shared->mutex);
                        d = shared->done;
                        t = shared->total;
                    }
                    if (target) {
                        target->show_progress(d, t);
                    }
                },
                Qt::QueuedConnection);
        }
    };

    std::optional<QString> error;
    QFuture<void> future = QtConcurrent::run([&work, &prog, &error] {
        // Nothing may escape the worker: every failure becomes the error text of the pair.
        try {
            work(prog);
        } catch (const core::Error& e) {
            error = e.text();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        } catch (...) {
            error = UNKNOWN_FAILURE;
        }
    });

    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &dialog, &ProgressDialog::finish);
    watcher.setFuture(future);
    dialog.exec();

    if (!future.isFinished()) {
        // The window went away some other way (its parent closed, say): keep the loop running
        // until the task is done, so that its result still reaches the caller.
        QEventLoop loop;
        QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
        if (!future.isFinished()) {
            loop.exec();
        }
    }
    future.waitForFinished();
    return error;
}

} // namespace detail

} // namespace ui
