#include "base64_core.h"

namespace base64_core {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Built at compile time, so no thread ever fills it at run time.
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

}  // namespace

size_t encoded_size(size_t len, size_t groups_per_line) {
    const size_t chars = (len + 2) / 3 * 4;
    return groups_per_line != 0 ? chars + len / (3 * groups_per_line) : chars;
}

size_t encode(const uint8_t* in, size_t len, char* out, size_t groups_per_line) {
    size_t o = 0;
    size_t groups = 0;
    size_t i = 0;
    for (; i + 3 <= len; i += 3) {
        const uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
        out[o++] = kAlphabet[(v >> 18) & 63];
        out[o++] = kAlphabet[(v >> 12) & 63];
        out[o++] = kAlphabet[(v >> 6) & 63];
        out[o++] = kAlphabet[v & 63];
        if (groups_per_line != 0 && ++groups % groups_per_line == 0) out[o++] = '\n';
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

void Decoder::add(char c) {
    acc_ = (acc_ << 6) | kReverse.value[static_cast<uint8_t>(c)];
    if (++have_ < 4) return;
    out_[written_++] = static_cast<uint8_t>(acc_ >> 16);
    out_[written_++] = static_cast<uint8_t>(acc_ >> 8);
    out_[written_++] = static_cast<uint8_t>(acc_);
    acc_ = 0;
    have_ = 0;
}

size_t Decoder::finish() {
    if (have_ == 2) {
        out_[written_++] = static_cast<uint8_t>(acc_ >> 4);
    } else if (have_ == 3) {
        out_[written_++] = static_cast<uint8_t>(acc_ >> 10);
        out_[written_++] = static_cast<uint8_t>(acc_ >> 2);
    }
    acc_ = 0;
    have_ = 0;
    return written_;
}

size_t decoded_size(size_t n) {
    size_t size = n / 4 * 3;
    if (n % 4 == 2) size += 1;
    if (n % 4 == 3) size += 2;
    return size;
}

}  // namespace base64_core
