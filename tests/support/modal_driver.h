// For UI tests: answers modal dialogs that a code path opens with exec(). Each modal dialog that
// is shown takes the next queued handler, which runs inside that dialog's event loop and must
// close it. A dialog with no handler left fails the test and is rejected, so nothing blocks.
#pragma once

#include <deque>
#include <functional>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>

class ModalDriver : public QObject
{
public:
    using Handler = std::function<void(QDialog*)>;

    ModalDriver()
    {
        qApp->installEventFilter(this);
    }
    ~ModalDriver() override
    {
        qApp->removeEventFilter(this);
        if (!handlers_.empty() && !QTest::currentTestFailed()) {
            QTest::qFail("a queued dialog handler was never used", __FILE__, __LINE__);
        }
    }

    // Queues a handler for the next modal dialog; `name` (when given) must be its objectName.
    ModalDriver& then(const QString& name, Handler h)
    {
        handlers_.push_back({name, std::move(h)});
        return *this;
    }
    int shown() const
    {
        return shown_;
    }

protected:
    bool eventFilter(QObject* obj, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            auto* dialog = qobject_cast<QDialog*>(obj);
            if (dialog && dialog->isWindow() && dialog->isModal()) {
                ++shown_;
                QPointer<QDialog> p(dialog);
                // Run once the dialog's own event loop is spinning.
                QTimer::singleShot(0, this, [this, p] { run(p); });
            }
        }
        return QObject::eventFilter(obj, event);
    }

private:
    struct Queued
    {
        QString name;
        Handler handler;
    };

    void run(const QPointer<QDialog>& dialog)
    {
        if (!dialog) {
            return;
        }
        if (handlers_.empty()) {
            if (!QTest::currentTestFailed()) {
                QTest::qFail(qPrintable(QStringLiteral("unexpected dialog: ") + dialog->objectName()
                                        + QStringLiteral(" / ") + dialog->windowTitle()),
                             __FILE__, __LINE__);
            }
            dialog->reject();
            return;
        }
        Queued q = std::move(handlers_.front());
        handlers_.pop_front();
        if (!q.name.isEmpty() && q.name != dialog->objectName()) {
            if (!QTest::currentTestFailed()) {
                QTest::qFail(qPrintable(QStringLiteral("expected dialog ") + q.name + QStringLiteral(", got ")
                                        + dialog->objectName()),
                             __FILE__, __LINE__);
            }
            dialog->reject();
            return;
        }
        q.handler(dialog);
        // A handler that did not close its dialog (it failed, or the code under test kept the
        // dialog open) must not hang the run.
        if (dialog && dialog->isVisible()) {
            if (!QTest::currentTestFailed()) {
                QTest::qFail(qPrintable(QStringLiteral("dialog still open after its handler: ") + dialog->objectName()),
                             __FILE__, __LINE__);
            }
            dialog->reject();
        }
    }

    std::deque<Queued> handlers_;
    int shown_ = 0;
};
