#include "ui/main/paint_probe.h"

#include <cstdio>
#include <utility>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace ui::paint_probe {

namespace {

// The top-level window's paint event comes first in the backing store's sync; the children are
// drawn in the same pass, so a zero-time call queued from it runs once the whole window is drawn.
class Watcher : public QObject
{
public:
    Watcher(QWidget* window, std::function<void()> then)
        : QObject(window)
        , then_(std::move(then))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && then_) {
            QTimer::singleShot(0, parent(), std::exchange(then_, {}));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> then_;
};

} // namespace

void after_first_paint(QWidget* window, std::function<void()> then)
{
    window->installEventFilter(new Watcher(window, std::move(then)));
}

void watch(QWidget* window)
{
    after_first_paint(window, [] {
        std::fputs("painted\n", stdout);
        std::fflush(stdout);
        QApplication::exit(0);
    });
}

bool arm(QWidget* window)
{
    if (qEnvironmentVariable("HANGYEOL_FIRST_PAINT") != QLatin1String("1") || window == nullptr) {
        return false;
    }
    watch(window);
    return true;
}

} // namespace ui::paint_probe
