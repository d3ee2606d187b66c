#pragma once

// A timer clock whose time moves only in advance(). Each shot that falls due
// on the way fires in time order on its timer's thread and is handled before
// the next one, so after advance() returns every check it caused has run.
// Events already queued to the timers' threads (a queued request that
// restarts a timer) are handled before the time moves.
//
// Its timers' owners must not delete them while advance() runs; the clock
// must outlive its timers.

#include <QThread>

#include <cstdint>
#include <mutex>
#include <vector>

#include "utils/timerclock.h"

class ManualTimerClock : public TimerClock
{
public:
    ClockTimer *makeTimer() override;

    void advance(int ms);
    int64_t now() const;

private:
    class Timer;
    void flush();

    mutable std::mutex mutex;
    int64_t nowMs = 0;
    std::vector<Timer *> timers;
};
