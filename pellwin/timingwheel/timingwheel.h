// TimingWheel: one-shot timers on one task of the shared executor. Time is cut into ticks; a
// timer waits in the slot of the tick it is due at, so adding one and firing
// it cost the same whatever else is pending. A delay longer than a whole
// turn (tick x slots) stays in its slot for the later turn.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "baselib/common/executor.h"
#include "timingwheel/slots.h"

namespace pellwin::timingwheel {

class TimingWheel {
public:
    using Clock = std::chrono::steady_clock;

    // tick is raised to 1 ms when smaller. Not started.
    TimingWheel(std::chrono::milliseconds tick, int64_t slots, Executor& exec = SharedExecutor());
    // Stop: also from one of its own timers, which then may not touch the
    // wheel afterwards.
    ~TimingWheel();
    TimingWheel(const TimingWheel&) = delete;
    TimingWheel& operator=(const TimingWheel&) = delete;

    // Starts the wheel's task once.
    void Start();
    // Ends the task and waits for it; timers not yet fired are dropped, the
    // rest of a tick's batch too. From a timer's own function it only asks:
    // the task ends once that function returns.
    void Stop();

    // Runs fn once on the wheel's task, no earlier than delay from now and
    // at most one tick later while the task keeps up. Timers added before
    // Start wait for it.
    void AfterFunc(std::chrono::milliseconds delay, std::function<void()> fn);

    // Timers not yet fired.
    size_t Pending() const;
    size_t PagesInUse() const;
    std::chrono::milliseconds Tick() const { return core_->tick; }
    int64_t SlotCount() const { return core_->slots.Count(); }

    // Tick numbers from the wheel's start: a timer is due at the first tick
    // not before its time; tick t is run once t whole ticks have passed.
    static int64_t DueTick(Clock::duration sinceStart, std::chrono::milliseconds tick);
    static int64_t PassedTicks(Clock::duration sinceStart, std::chrono::milliseconds tick);

private:
    // What the task uses; shared with it, so a wheel destroyed by one of
    // its own timers leaves the task what it still reads.
    struct Core {
        Core(std::chrono::milliseconds t, int64_t slotCount) : tick(t), t0(Clock::now()), slots(slotCount) {}
        const std::chrono::milliseconds tick;
        const Clock::time_point t0;
        mutable std::mutex mu;
        std::condition_variable wake;
        std::condition_variable ended;
        Slots slots;
        int64_t done = 0;  // last tick run
        bool started = false;
        bool stop = false;
        bool running = false;  // the task has not ended yet
    };
    static void run(const std::shared_ptr<Core>& core);

    Executor& exec_;
    const std::shared_ptr<Core> core_;
};

}  // namespace pellwin::timingwheel
