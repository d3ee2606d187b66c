/*
 * Runs timers against a hand-driven millisecond counter. A timer adds itself to the clock's list
 * when built and leaves it when destroyed; start() turns its interval into a due time on the
 * counter, and advance() repeatedly picks the earliest due timer, sets the counter to that moment
 * and fires it. One mutex covers the list, the counter and the timers' fields. It is released
 * before a timer fires, so a timeout handler can call start(), stop() or now() without deadlock.
 */
#include "manualtimerclock.h"

#include <QMetaObject>

#include <algorithm>

class ManualTimerClock::Timer : public ClockTimer
{
public:
    explicit Timer(ManualTimerClock *clock) : clock(clock)
    {
        std::lock_guard<std::mutex> lock(clock->mutex);
        clock->timers.push_back(this);
    }
    ~Timer() override
    {
        std::lock_guard<std::mutex> lock(clock->mutex);
        clock->timers.erase(std::remove(clock->timers.begin(), clock->timers.end(), this), clock->timers.end());
    }
    void setInterval(int ms) override
    {
        std::lock_guard<std::mutex> lock(clock->mutex);
        intervalMs = ms;
    }
    int interval() const override
    {
        std::lock_guard<std::mutex> lock(clock->mutex);
        return intervalMs;
    }
    void setSingleShot(bool value) override
    {
        std::lock_guard<std::mutex> lock(clock->mutex);
        singleShot = value;
    }
    bool isSingleShot() const override
    {
        std::lock_guard<std::mutex> lock(clock->mutex);
        return singleShot;
    }
    void start() override
    {
        std::lock_guard<std::mutex> lock(clock->mutex);
        active = true;
        dueMs = clock->nowMs + intervalMs;
    }
    void stop() override
    {
        std::lock_guard<std::mutex> lock(clock->mutex);
        active = false;
    }
    bool isActive() const override
    {
        std::lock_guard<std::mutex> lock(clock->mutex);
        return active;
    }

    void fire() { emit timeout(); }

    ManualTimerClock *clock;
    // Guarded by the clock's mutex.
    int intervalMs = 0;
    bool singleShot = false;
    bool active = false;
    int64_t dueMs = 0;
};

ClockTimer *ManualTimerClock::makeTimer()
{
    return new Timer(this);
}

int64_t ManualTimerClock::now() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return nowMs;
}

// Waits until the other threads have worked off what is already queued: one timer per distinct
// thread is the target of an empty blocking call, which returns once its place in that thread's
// queue is reached.
void ManualTimerClock::flush()
{
    std::vector<QThread *> threads;
    std::vector<Timer *> hosts;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (Timer *timer : timers) {
            if (std::find(threads.begin(), threads.end(), timer->thread()) == threads.end()) {
                threads.push_back(timer->thread());
                hosts.push_back(timer);
            }
        }
    }
    for (Timer *host : hosts) {
        // A blocking queued call to the caller's own thread would deadlock.
        if (host->thread() != QThread::currentThread()) {
            QMetaObject::invokeMethod(host, [] {}, Qt::BlockingQueuedConnection);
        }
    }
}

void ManualTimerClock::advance(int ms)
{
    int64_t target = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        target = nowMs + ms;
    }
    for (;;) {
        flush();
        Timer *next = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (Timer *timer : timers) {
                // Ties go to the older timer, as they were made.
                if (timer->active && timer->dueMs <= target && (!next || timer->dueMs < next->dueMs)) {
                    next = timer;
                }
            }
            if (!next) {
                nowMs = target;
                return;
            }
            nowMs = next->dueMs;
            if (next->singleShot) {
                // Cleared before firing, so that a handler which calls start() leaves the timer
                // active.
                next->active = false;
            } else {
                // With interval 40 and advance(100) from 0, shots come at 40 and 80, and 120 stays
                // due. The floor of 1 keeps a zero interval from firing forever at one moment.
                next->dueMs += std::max(next->intervalMs, 1);
            }
        }
        if (next->thread() == QThread::currentThread()) {
            next->fire();
        } else {
            QMetaObject::invokeMethod(next, [next] { next->fire(); }, Qt::BlockingQueuedConnection);
        }
    }
}
