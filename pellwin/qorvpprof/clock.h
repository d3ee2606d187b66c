// The time the health package's timers run on: the steady clock in the
// agent, a clock a test moves by hand otherwise.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace pellwin::qorvpprof {

class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~Clock() = default;
    virtual TimePoint Now() const = 0;
    // Blocks until `deadline` has come (true) or `stopped()` holds (false).
    // Whoever makes `stopped()` true calls Wake afterwards.
    virtual bool WaitUntil(TimePoint deadline, const std::function<bool()>& stopped) = 0;
    virtual void Wake() = 0;
};

using ClockPtr = std::shared_ptr<Clock>;

class SystemClock : public Clock {
public:
    TimePoint Now() const override { return std::chrono::steady_clock::now(); }
    bool WaitUntil(TimePoint deadline, const std::function<bool()>& stopped) override;
    void Wake() override;

private:
    std::mutex mu_;
    std::condition_variable cv_;
};

// A clock of its own for each owner, so that one owner's Wake disturbs no
// other.
ClockPtr NewSystemClock();

// When the package started, on the steady clock.
Clock::TimePoint StartTime();

}  // namespace pellwin::qorvpprof
