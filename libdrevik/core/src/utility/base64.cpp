#include "utility/base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const size_t kGroupsPerLine = 19;  // 76 characters

struct Reverse {
    uint8_t value[256];
};

constexpr Reverse makeReverse() {
    Reverse r{};
    for (int i = 0; i < 256; ++i) r.value[i] = 0;
    for (int i = 0; i < 64; ++i) r.value[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
    return r;
}

constexpr Reverse kReverse = makeReverse();

// Line feeds and carriage returns may stand anywhere (encoders break lines
// with either); they are no data.
bool isLineBreak(char c) { return c == '\n' || c == '\r'; }

// The data characters of a text: everything before the first "=" apart from
// line breaks. The size query and the decoder both count with this, so they
// agree for every text.
size_t dataCharacters(const char* in, size_t len) {
    size_t n = 0;
    for (size_t i = 0; i < len && in[i] != '='; ++i)
        if (!isLineBreak(in[i])) ++n;
    return n;
}

size_t decodedSize(size_t n) {
    size_t size = n / 4 * 3;
    if (n % 4 == 2) size += 1;
    if (n % 4 == 3) size += 2;
    return size;
}

}  // namespace

size_t b64_encode(const uint8_t* in, char* out, size_t len, int newline_flag) {
    if (!out) return (len + 2) / 3 * 4 + (newline_flag ? len / 57 : 0);
    if (!in && len) return 0;
    size_t o = 0;
    size_t groups = 0;
    size_t i = 0;
    for (; i + 3 <= len; i += 3) {
        uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
        out[o++] = kAlphabet[(v >> 18) & 63];
        out[o++] = kAlphabet[(v >> 12) & 63];
        out[o++] = kAlphabet[(v >> 6) & 63];
        out[o++] = kAlphabet[v & 63];
        if (newline_flag && ++groups % kGroupsPerLine == 0) out[o++] = '\n';
    }
    if (len - i == 1) {
        out[o++] = kAlphabet[in[i] >> 2];
        out[o++] = kAlphabet[(in[i] & 3) << 4];
        out[o++] = '=';
        out[o++] = '=';
    } else if (len - i == 2) {
        out[o++] = kAlphabet[in[i] >> 2];
        out[o++] = kAlphabet[((in[i] & 3) << 4) | (in[i + 1] >> 4)];
        out[o++] = kAlphabet[(in[i + 1] & 15) << 2];
        out[o++] = '=';
    }
    return o;
}

size_t b64_decode(const char* in, uint8_t* out, size_t len) {
    if (!in) return 0;
    if (!out) return decodedSize(dataCharacters(in, len));

    size_t o = 0;
    uint32_t acc = 0;
    int have = 0;
    for (size_t i = 0; i < len && in[i] != '='; ++i) {
        if (isLineBreak(in[i])) continue;
        acc = (acc << 6) | kReverse.value[static_cast<uint8_t>(in[i])];
        if (++have == 4) {
            out[o++] = static_cast<uint8_t>(acc >> 16);
            out[o++] = static_cast<uint8_t>(acc >> 8);
            out[o++] = static_cast<uint8_t>(acc);
            acc = 0;
            have = 0;
        }
    }
    // The remainder: two characters give one byte, three give two, one none.
    if (have == 2) {
        out[o++] = static_cast<uint8_t>(acc >> 4);
    } else if (have == 3) {
        out[o++] = static_cast<uint8_t>(acc >> 10);
        out[o++] = static_cast<uint8_t>(acc >> 2);
    }
    return o;
}
