#include "ui/common/timer_pause.h"

#include <algorithm>

namespace ui {

TimerPause::TimerPause(const QList<QTimer*>& timers)
{
    for (QTimer* t : timers) {
        if (t && t->isActive()) {
            held_.push_back({t, std::max(0, t->remainingTime())});
            t->stop();
        }
    }
}

TimerPause::~TimerPause()
{
    for (const Held& h : held_) {
        QTimer* t = h.timer.data();
        if (!t || t->isActive()) {
            continue; // gone, or started again by someone else meanwhile
        }
        if (t->isSingleShot()) {
            // The handlers of single-shot timers arm their next turn with their own interval.
            t->start(h.remaining);
            continue;
        }
        const int interval = t->interval();
        t->start(h.remaining);
        QObject::connect(
            t, &QTimer::timeout, t, [t, interval] { t->setInterval(interval); }, Qt::SingleShotConnection);
    }
}

} // namespace ui
