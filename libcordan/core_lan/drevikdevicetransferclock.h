#pragma once
// The pauses and the millisecond tick of the Drevik file transfers (500 ms
// before an upload, 1000 ms between programming polls, progress paced on the
// tick), in one place so that tests can shorten them. The library's own
// reply waits are not part of it.
#include <cstdint>
#include <functional>

#include "core_base/cordan_global.h"

struct CORDAN_EXPORT DrevikTransferClock {
    std::function<void(int ms)> sleep;
    // Milliseconds of a monotonic clock, wrapping at 32 bits.
    std::function<uint32_t()> tickMs;

    // This thread's sleep and CLOCK_MONOTONIC.
    static DrevikTransferClock system();
};
