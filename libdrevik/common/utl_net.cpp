#include "utl_net.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// One "%d" conversion: optional white space, sign, at least one digit. The
// value saturates instead of overflowing; only its low byte matters here.
bool scanNumber(const char*& p, long long& value) {
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    long long v = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        if (v < 0x7fffffffLL) v = v * 10 + (*p - '0');
        if (v > 0x7fffffffLL) v = 0x7fffffffLL;
        ++p;
    }
    value = negative ? -v : v;
    return true;
}

}  // namespace

int utl_scan_ipv4(const char* text, uint32_t* addr) {
    if (!text) return 0;
    const char* p = text;
    uint32_t result = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (*p != '.') return 0;
            ++p;
        }
        long long v = 0;
        if (!scanNumber(p, v)) return 0;
        result |= (static_cast<uint32_t>(v) & 0xffu) << (8 * i);
    }
    if (addr) *addr = result;
    return 1;
}

uint32_t utl_inet_addr(const char* text) {
    if (!text || std::strlen(text) < 7) return 0;
    uint32_t addr = 0;
    return utl_scan_ipv4(text, &addr) ? addr : 0;
}

int utl_is_ipv4(const char* text) {
    if (!text || std::strlen(text) < 7) return 0;
    return utl_scan_ipv4(text, nullptr);
}

char* utl_inet_ntoa(uint32_t addr, char* buf, size_t size) {
    if (!buf || size < 7) return nullptr;
    std::snprintf(buf, size, "%u.%u.%u.%u", addr & 0xffu, (addr >> 8) & 0xffu, (addr >> 16) & 0xffu,
                  (addr >> 24) & 0xffu);
    return buf;
}

uint32_t utl_htonl(uint32_t v) { return htonl(v); }
uint16_t utl_htons(uint16_t v) { return htons(v); }
uint32_t utl_ntohl(uint32_t v) { return ntohl(v); }
uint16_t utl_ntohs(uint16_t v) { return ntohs(v); }
