#include "core_base/wyvtickcount.h"

#include <ctime>

uint64_t WyvTickSource::now() const {
    const int64_t value = held_.load(std::memory_order_relaxed);
    if (value >= 0) return static_cast<uint64_t>(value);
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

void WyvTickSource::hold(uint64_t ms) { held_.store(static_cast<int64_t>(ms & 0x7fffffffffffffffULL)); }

void WyvTickSource::release() { held_.store(-1); }

uint64_t WyvTickCount::now() { return defaultTickSource().now(); }

void WyvTickCount::hold(uint64_t ms) { defaultTickSource().hold(ms); }

void WyvTickCount::release() { defaultTickSource().release(); }
