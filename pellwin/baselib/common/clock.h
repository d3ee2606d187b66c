// Wall-clock readings for time stamps and ages. Waits and time-outs use the
// steady clock instead (std::chrono::steady_clock), which a clock change
// does not move.
#pragma once

#include <cstdint>

namespace pellwin::common {

// Milliseconds since 1970-01-01 00:00 UTC, truncated.
int64_t GetTimeMs();
int64_t GetTimeSec();
int64_t GetUTCTimeSec();

// Unix nanoseconds to the millisecond and second readings (truncating).
constexpr int64_t UnixNanosToMs(int64_t ns) { return ns / 1000000; }
constexpr int64_t UnixNanosToSec(int64_t ns) { return ns / 1000000000; }

struct Ymd {
    int year;
    int month;  // 1..12
    int day;    // 1..31
};
// Date of a Unix time in the local time zone.
Ymd Ts2Ymd(int64_t seconds);

}  // namespace pellwin::common
