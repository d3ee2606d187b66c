#include "utl_base64.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Reverse table built at compile time, so no thread ever fills it at run time.
struct Reverse {
    uint8_t value[256];
};

constexpr Reverse makeReverse() {
    Reverse r{};
    for (int i = 0; i < 256; ++i) r.value[i] = 0;  // "=" and foreign characters count as 0
    for (int i = 0; i < 64; ++i) r.value[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
    return r;
}

constexpr Reverse kReverse = makeReverse();

}  // namespace

char* utl_base64_encode(const uint8_t* data, size_t len) {
    if (!data) return nullptr;
    if (len > (SIZE_MAX - 1) / 4 * 3 - 3) return nullptr;
    size_t chars = (len + 2) / 3 * 4;
    char* out = static_cast<char*>(std::malloc(chars + 1));
    if (!out) return nullptr;
    size_t o = 0;
    size_t i = 0;
    for (; i + 3 <= len; i += 3) {
        uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
        out[o++] = kAlphabet[(v >> 18) & 63];
        out[o++] = kAlphabet[(v >> 12) & 63];
        out[o++] = kAlphabet[(v >> 6) & 63];
        out[o++] = kAlphabet[v & 63];
    }
    if (len - i == 1) {
        uint32_t v = uint32_t{data[i]} << 16;
        out[o++] = kAlphabet[(v >> 18) & 63];
        out[o++] = kAlphabet[(v >> 12) & 63];
        out[o++] = '=';
        out[o++] = '=';
    } else if (len - i == 2) {
        uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8);
        out[o++] = kAlphabet[(v >> 18) & 63];
        out[o++] = kAlphabet[(v >> 12) & 63];
        out[o++] = kAlphabet[(v >> 6) & 63];
        out[o++] = '=';
    }
    out[o] = '\0';
    return out;
}

uint8_t* utl_base64_decode(const char* text, size_t* out_len) {
    if (!text || text[0] == '\0') return nullptr;
    const size_t textLen = std::strlen(text);
    uint8_t* out = static_cast<uint8_t*>(std::malloc(textLen));
    if (!out) return nullptr;
    size_t padding = 0;
    for (size_t i = 0; i < textLen; ++i)
        if (text[i] == '=') ++padding;

    size_t o = 0;
    for (size_t i = 0; i + 4 <= textLen; i += 4) {
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k) v = (v << 6) | kReverse.value[static_cast<uint8_t>(text[i + k])];
        out[o++] = static_cast<uint8_t>(v >> 16);
        out[o++] = static_cast<uint8_t>(v >> 8);
        out[o++] = static_cast<uint8_t>(v);
    }
    // Padding only ever removes zero bytes.
    for (size_t dropped = 0; dropped < padding && o > 0 && out[o - 1] == 0; ++dropped) --o;
    if (out_len) *out_len = o;
    return out;
}
