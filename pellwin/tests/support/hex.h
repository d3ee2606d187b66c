// Hex literals for golden bytes: "48 03 01" or "480301" -> bytes.
#pragma once

#include <string_view>

#include "baselib/common/bytes.h"

namespace pellwin::testsupport {

// Pairs hex digits into bytes and skips every other character, even between two digits: "4 8"
// gives 0x48. hi holds a waiting first digit, or -1; an unpaired last digit is dropped.
inline Bytes H(std::string_view hex) {
    Bytes out;
    int hi = -1;
    for (char c : hex) {
        int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (v < 0) continue;
        if (hi < 0) {
            hi = v;
        } else {
            out.push_back(static_cast<uint8_t>(hi << 4 | v));
            hi = -1;
        }
    }
    return out;
}

}  // namespace pellwin::testsupport
