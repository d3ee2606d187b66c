#pragma once
// Clocks, local time and sleeping for the library's utility layer.
#include <cstddef>
#include <cstdint>

// A broken-down local time.
struct utl_time {
    uint32_t year;  // four digits
    uint32_t month;  // 1 to 12
    uint32_t day;
    uint32_t hour;
    uint32_t minute;
    uint32_t second;
    uint32_t millisecond;
};

// The monotonic clock.
uint64_t utl_get_time_us(void);
uint64_t utl_get_time_ms(void);
uint64_t utl_get_time_s(void);

// Current local time (wall clock); null is ignored.
void utl_get_local_time(utl_time* out);

// The build's date and time as "yyyy-MM-dd hh:mm:ss" in one static buffer
// (not safe to call from two threads at once).
const char* utl_get_build_time(void);

// The conversion behind utl_get_build_time: `date` as the compiler writes it
// ("Mmm dd yyyy"), `time` as "hh:mm:ss". Writes at most `size` bytes.
void utl_format_build_time(const char* date, const char* time, char* out, size_t size);

void utl_msleep(uint32_t milliseconds);
void utl_sleep(uint32_t seconds);
