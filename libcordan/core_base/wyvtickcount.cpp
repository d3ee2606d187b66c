#include "core_base/wyvtickcount.h"

#include <atomic>
#include <ctime>

namespace {

// -1: not held.
std::atomic<int64_t> held{-1};

}  // namespace

uint64_t WyvTickCount::now() {
    const int64_t value = held.load(std::memory_order_relaxed);
    if (value >= 0) return static_cast<uint64_t>(value);
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

void WyvTickCount::hold(uint64_t ms) { held.store(static_cast<int64_t>(ms & 0x7fffffffffffffffULL)); }

void WyvTickCount::release() { held.store(-1); }
