#include "baselib/common/clock.h"

#include <chrono>
#include <ctime>

namespace pellwin::common {
namespace {

int64_t unixNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

int64_t GetTimeMs() { return UnixNanosToMs(unixNanos()); }
int64_t GetTimeSec() { return UnixNanosToSec(unixNanos()); }
int64_t GetUTCTimeSec() { return GetTimeSec(); }

Ymd Ts2Ymd(int64_t seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return Ymd{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

}  // namespace pellwin::common
