// A clock a test moves by hand for the agent's timers: it starts at the
// steady clock's present and only moves on Advance. Entered() counts the
// waits begun, so a test can move time once a timer is armed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "qorvpprof/clock.h"

namespace pellwin::testsupport {

class ManualClock : public qorvpprof::Clock {
public:
    TimePoint Now() const override {
        std::lock_guard<std::mutex> lk(mu_);
        return now_;
    }
    bool WaitUntil(TimePoint deadline, const std::function<bool()>& stopped) override {
        std::unique_lock<std::mutex> lk(mu_);
        ++entered_;
        cv_.wait(lk, [&] { return now_ >= deadline || stopped(); });
        return !stopped();
    }
    void Wake() override {
        std::lock_guard<std::mutex> lk(mu_);
        cv_.notify_all();
    }
    void Advance(std::chrono::milliseconds d) {
        std::lock_guard<std::mutex> lk(mu_);
        now_ += d;
        cv_.notify_all();
    }
    int64_t Entered() const {
        std::lock_guard<std::mutex> lk(mu_);
        return entered_;
    }

private:
    mutable std::mutex mu_;
    std::condition_variable cv_;
    TimePoint now_ = std::chrono::steady_clock::now();
    int64_t entered_ = 0;
};

}  // namespace pellwin::testsupport
