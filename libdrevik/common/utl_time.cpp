#include "utl_time.h"

#include <sys/time.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

uint64_t monotonicNs() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

void sleepNs(uint64_t ns) {
    struct timespec req {};
    req.tv_sec = static_cast<time_t>(ns / 1000000000ull);
    req.tv_nsec = static_cast<long>(ns % 1000000000ull);
    while (nanosleep(&req, &req) != 0 && errno == EINTR) {
    }
}

}  // namespace

uint64_t utl_get_time_us(void) { return monotonicNs() / 1000ull; }
uint64_t utl_get_time_ms(void) { return monotonicNs() / 1000000ull; }
uint64_t utl_get_time_s(void) { return monotonicNs() / 1000000000ull; }

void utl_get_local_time(utl_time* out) {
    if (!out) return;
    struct timeval tv {};
    gettimeofday(&tv, nullptr);
    struct tm tm {};
    time_t secs = tv.tv_sec;
    localtime_r(&secs, &tm);
    out->year = static_cast<uint32_t>(tm.tm_year + 1900);
    out->month = static_cast<uint32_t>(tm.tm_mon + 1);
    out->day = static_cast<uint32_t>(tm.tm_mday);
    out->hour = static_cast<uint32_t>(tm.tm_hour);
    out->minute = static_cast<uint32_t>(tm.tm_min);
    out->second = static_cast<uint32_t>(tm.tm_sec);
    out->millisecond = static_cast<uint32_t>(tv.tv_usec / 1000);
}

void utl_format_build_time(const char* date, const char* time, char* out, size_t size) {
    if (!out || size == 0) return;
    static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    char mon[4] = {0};
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    if (date) std::sscanf(date, "%3s %d %d", mon, &day, &year);
    if (time) std::sscanf(time, "%d:%d:%d", &hour, &minute, &second);
    const char* at = mon[0] ? std::strstr(kMonths, mon) : nullptr;
    int month = at ? static_cast<int>(at - kMonths) / 3 + 1 : 0;
    std::snprintf(out, size, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
}

const char* utl_get_build_time(void) {
    static char text[32];
    utl_format_build_time(__DATE__, __TIME__, text, sizeof text);
    return text;
}

void utl_msleep(uint32_t milliseconds) { sleepNs(static_cast<uint64_t>(milliseconds) * 1000000ull); }

void utl_sleep(uint32_t seconds) { sleepNs(static_cast<uint64_t>(seconds) * 1000000000ull); }
