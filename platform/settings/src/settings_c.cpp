#include "ostrel/settings.h"
#include "ostrel/settings_c.h"

#include <algorithm>
#include <cstring>

using ostrel::settings::global;

extern "C" int ostrel_settings_bytes(const char* name, unsigned char* buf, int cap) {
    if (!name || !global().has(name)) return -1;
    std::vector<uint8_t> v = global().bytes(name);
    if (buf && cap > 0) std::memcpy(buf, v.data(), std::min<size_t>(v.size(), static_cast<size_t>(cap)));
    return static_cast<int>(v.size());
}

extern "C" int ostrel_settings_text(const char* name, char* buf, int cap) {
    if (!name || !global().has(name)) return -1;
    std::string v = global().text(name);
    if (buf && cap > 0) {
        size_t n = std::min<size_t>(v.size(), static_cast<size_t>(cap - 1));
        std::memcpy(buf, v.data(), n);
        buf[n] = '\0';
    }
    return static_cast<int>(v.size());
}

extern "C" long long ostrel_settings_int(const char* name, long long fallback) {
    if (!name || !global().has(name)) return fallback;
    return global().integer(name);
}
