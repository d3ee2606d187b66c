// TimingWheel: one-shot timers on one thread. Time is cut into ticks; a
// timer waits in the slot of the tick it is due at, so adding one and firing
// it cost the same whatever else is pending. A delay longer than a whole
// turn (tick x slots) stays in its slot for the later turn.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "timingwheel/slots.h"

namespace pellwin::timingwheel {

class TimingWheel {
public:
    using Clock = std::chrono::steady_clock;

    // tick is raised to 1 ms when smaller. Not started.
    TimingWheel(std::chrono::milliseconds tick, int64_t slots);
    ~TimingWheel();  // Stop
    TimingWheel(const TimingWheel&) = delete;
    TimingWheel& operator=(const TimingWheel&) = delete;

    // Starts the wheel's thread once.
    void Start();
    // Ends and joins the thread; timers not yet fired are dropped. From a
    // timer's own function it only asks the thread to end. A wheel is never
    // destroyed by one of its own timers.
    void Stop();

    // Runs fn once on the wheel's thread, no earlier than delay from now and
    // at most one tick later while the thread keeps up. Timers added before
    // Start wait for it.
    void AfterFunc(std::chrono::milliseconds delay, std::function<void()> fn);

    // Timers not yet fired.
    size_t Pending() const;
    size_t PagesInUse() const;
    std::chrono::milliseconds Tick() const { return tick_; }
    int64_t SlotCount() const { return slots_.Count(); }

    // Tick numbers from the wheel's start: a timer is due at the first tick
    // not before its time; tick t is run once t whole ticks have passed.
    static int64_t DueTick(Clock::duration sinceStart, std::chrono::milliseconds tick);
    static int64_t PassedTicks(Clock::duration sinceStart, std::chrono::milliseconds tick);

private:
    void run();

    const std::chrono::milliseconds tick_;
    const Clock::time_point t0_;
    mutable std::mutex mu_;
    std::condition_variable wake_;
    Slots slots_;
    int64_t done_ = 0;  // last tick run
    bool started_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace pellwin::timingwheel
