// Holds timers still while a long task on the runner's thread works on what their handlers touch
// (a site export or import and the store), and sets them going again with the time they had left.
#pragma once

#include <vector>

#include <QList>
#include <QPointer>
#include <QTimer>

namespace ui {

class TimerPause
{
public:
    // Stops every running timer of `timers`.
    explicit TimerPause(const QList<QTimer*>& timers);
    // Starts each again with the time it had left; a repeating one keeps its interval after that.
    ~TimerPause();
    TimerPause(const TimerPause&) = delete;
    TimerPause& operator=(const TimerPause&) = delete;

private:
    struct Held
    {
        QPointer<QTimer> timer;
        int remaining = 0;
    };
    std::vector<Held> held_;
};

} // namespace ui
