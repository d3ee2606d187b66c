// An idle clock a test moves by hand: Sleep waits until the test has
// advanced the clock by the cycle (or interrupts it), and counts the waits
// begun so a test can tell when the loop has finished a pass.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "qorvrtsp/qorvlivesrv/group.h"

namespace pellwin::testsupport {

class ManualIdleClock : public qorvlivesrv::IdleClock {
public:
    explicit ManualIdleClock(int64_t now) : now_(now) {}
    int64_t NowUnix() override {
        std::lock_guard<std::mutex> l(mu_);
        return now_;
    }
    void Sleep(std::chrono::milliseconds cycle) override {
        std::unique_lock<std::mutex> l(mu_);
        ++sleeps_;
        lastCycle_ = cycle;
        cv_.notify_all();
        const int64_t until = now_ + cycle.count() / 1000;
        cv_.wait(l, [&] { return interrupted_ || now_ >= until; });
    }
    void Interrupt() override {
        std::lock_guard<std::mutex> l(mu_);
        interrupted_ = true;
        cv_.notify_all();
    }
    // Moves `sec` on and, when that ends a wait, waits until the loop
    // sleeps again (its pass done).
    void Advance(int64_t sec) {
        std::unique_lock<std::mutex> l(mu_);
        const int64_t before = sleeps_;
        const int64_t until = now_ + lastCycle_.count() / 1000;
        now_ += sec;
        cv_.notify_all();
        if (sleeps_ > 0 && now_ >= until) cv_.wait(l, [&] { return interrupted_ || sleeps_ > before; });
    }
    // One second on, for a loop on a one-second cycle.
    void Tick() { Advance(1); }
    // Waits until the loop has begun its first wait; the cycle it asked for.
    std::chrono::milliseconds WaitSleeping() {
        std::unique_lock<std::mutex> l(mu_);
        cv_.wait(l, [&] { return sleeps_ > 0; });
        return lastCycle_;
    }
    int64_t Sleeps() {
        std::lock_guard<std::mutex> l(mu_);
        return sleeps_;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    int64_t now_;
    int64_t sleeps_ = 0;
    std::chrono::milliseconds lastCycle_{0};
    bool interrupted_ = false;
};

}  // namespace pellwin::testsupport
