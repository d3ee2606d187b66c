/*
 * Thin wrappers over the Linux clock, sleep and socket calls and the shared utl helpers. They keep
 * no state, so no call depends on an earlier one.
 */
#include "system/platform_os.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "utl_net.h"
#include "utl_time.h"

namespace {

// The performance counter of this platform is the monotonic clock in ns.
const uint64_t kCounterFrequency = 1000000000ull;

uint64_t counterNow() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * kCounterFrequency + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace

uint64_t sys_get_tickcount(void) { return utl_get_time_ms(); }

uint64_t sys_get_time_ns(void) {
    const uint64_t count = counterNow();
    // Seconds and remainder are scaled apart to avoid overflow: the remainder is below 10^9, so
    // its product stays below 10^18 and fits 64 bits.
    return (count % kCounterFrequency) * 1000000000ull / kCounterFrequency +
           (count / kCounterFrequency) * 1000000000ull;
}

int sys_sleep(uint32_t seconds, uint32_t milliseconds) {
    uint64_t total = static_cast<uint64_t>(seconds) * 1000ull + milliseconds;
    while (total > 0) {
        // The total can exceed 32 bits, so long sleeps are cut into steps that fit.
        uint32_t step = total > 0xffffffffull ? 0xffffffffu : static_cast<uint32_t>(total);
        utl_msleep(step);
        total -= step;
    }
    return 0;
}

int sys_ip_to_str(uint32_t addr, char* buf, size_t size) {
    if (!buf || size == 0) return -1;
    std::memset(buf, 0, size);
    std::snprintf(buf, size, "%03u.%03u.%03u.%03u", addr & 0xffu, (addr >> 8) & 0xffu, (addr >> 16) & 0xffu,
                  (addr >> 24) & 0xffu);
    return 0;
}

int sys_str_to_ip(const char* text, uint32_t* addr) {
    if (!addr) return -1;
    uint32_t value = 0;
    *addr = utl_scan_ipv4(text, &value) ? value : 0;
    return 0;
}

int sys_closesocket(int fd) {
    close(fd);
    return 0;
}

int sys_socket_startup(void) { return 0; }
int sys_socket_cleanup(void) { return 0; }
