#pragma once
// The pauses and the millisecond tick of the LAN devices' file transfers
// (the pause before an upload, the wait between programming polls and
// between tries of a block, progress paced on the tick), in one place so that
// tests can shorten them. The libraries' own reply waits are not part of it.
#include <cstdint>
#include <functional>

#include "core_base/cordan_global.h"

struct CORDAN_EXPORT LanTransferClock {
    std::function<void(int ms)> sleep;
    // Milliseconds of a monotonic clock, wrapping at 32 bits.
    std::function<uint32_t()> tickMs;

    // This thread's sleep and CLOCK_MONOTONIC.
    static LanTransferClock system();
};
