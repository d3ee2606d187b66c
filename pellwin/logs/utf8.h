// UTF-8 validation shared by the log encoder and the secret redaction: both
// copy valid sequences as they are and replace anything else with U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pellwin::logs {

// Length of a valid UTF-8 sequence at s[i] (1 for ASCII), 0 when invalid:
// overlong forms, surrogates and code points above U+10FFFF are invalid.
inline size_t Utf8SequenceLength(std::string_view s, size_t i) {
    auto c = static_cast<uint8_t>(s[i]);
    size_t n;
    uint32_t cp;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
    else return 0;
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        auto b = static_cast<uint8_t>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (b & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

// Whether the whole text is valid UTF-8.
inline bool ValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        size_t n = Utf8SequenceLength(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

}  // namespace pellwin::logs
