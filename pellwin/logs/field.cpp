#include "logs/field.h"

#include <cstdio>

namespace pellwin::logs {

namespace {

// Trailing zeros of a fraction removed: 1.500 -> 1.5, 2.000 -> 2.
std::string decimal(uint64_t whole, uint64_t frac, int fracDigits) {
    std::string s = std::to_string(whole);
    if (frac) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%0*llu", fracDigits, static_cast<unsigned long long>(frac));
        std::string f = buf;
        while (!f.empty() && f.back() == '0') f.pop_back();
        s += "." + f;
    }
    return s;
}

}  // namespace

std::string DurationText(std::chrono::nanoseconds d) {
    int64_t ns = d.count();
    if (ns == 0) return "0s";
    bool neg = ns < 0;
    uint64_t u = neg ? static_cast<uint64_t>(0) - static_cast<uint64_t>(ns) : static_cast<uint64_t>(ns);
    std::string s;
    if (u < 1000) {
        s = std::to_string(u) + "ns";
    } else if (u < 1000000) {
        s = decimal(u / 1000, u % 1000, 3) + "µs";
    } else if (u < 1000000000) {
        s = decimal(u / 1000000, u % 1000000, 6) + "ms";
    } else {
        uint64_t secs = u / 1000000000, frac = u % 1000000000;
        uint64_t h = secs / 3600, m = secs / 60 % 60, sec = secs % 60;
        if (h) s += std::to_string(h) + "h";
        if (h || m) s += std::to_string(m) + "m";
        s += decimal(sec, frac, 9) + "s";
    }
    return neg ? "-" + s : s;
}

}  // namespace pellwin::logs
