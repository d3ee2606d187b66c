#pragma once
// The clock the alarm timers run on. The system one is CLOCK_MONOTONIC; a
// test's clock moves only when the test moves it and then wakes the timer
// thread through the function the thread gave it.
#include <cstdint>
#include <functional>

#include "core_base/cordan_global.h"

struct CORDAN_EXPORT AlarmClock {
    // Milliseconds of a monotonic clock.
    std::function<uint64_t()> nowMs;
    // Called by the timer thread with its wake-up (and with null when it
    // ends); a clock that jumps calls the wake-up after each jump. Null for
    // a clock that only runs.
    std::function<void(std::function<void()> wake)> watch;

    static AlarmClock system();
};
