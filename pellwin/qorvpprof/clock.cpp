#include "qorvpprof/clock.h"

namespace pellwin::qorvpprof {

namespace {
// Noted while the program starts, before main.
const Clock::TimePoint kStart = std::chrono::steady_clock::now();
}  // namespace

Clock::TimePoint StartTime() { return kStart; }

bool SystemClock::WaitUntil(TimePoint deadline, const std::function<bool()>& stopped) {
    std::unique_lock<std::mutex> lk(mu_);
    cv_.wait_until(lk, deadline, [&] { return stopped(); });
    return !stopped();
}

void SystemClock::Wake() {
    std::lock_guard<std::mutex> lk(mu_);
    cv_.notify_all();
}

ClockPtr NewSystemClock() { return std::make_shared<SystemClock>(); }

}  // namespace pellwin::qorvpprof
