// A task that runs a job one period after it was armed, then arms itself
// again: the next run follows a period after the last one ended. Stopping
// wakes and joins it.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "qorvpprof/clock.h"

namespace pellwin::qorvpprof {

class Periodic {
public:
    Periodic(ClockPtr clock, std::chrono::milliseconds period, std::function<void()> job);
    ~Periodic();  // Stop
    Periodic(const Periodic&) = delete;
    Periodic& operator=(const Periodic&) = delete;

    void Stop();
    // Jobs run so far.
    int64_t Runs() const { return runs_.load(); }

private:
    void run();

    ClockPtr clock_;
    const std::chrono::milliseconds period_;
    std::function<void()> job_;
    std::atomic<bool> stopped_{false};
    std::atomic<int64_t> runs_{0};
    std::thread thread_;
};

}  // namespace pellwin::qorvpprof
