/*
 * Turns an escaped NAL payload into plain bytes and reads it most significant bit first. A failure
 * is sticky: once failed_ is set, later reads consume nothing.
 */
#include "liveengine/flv/bitreader.h"

namespace pellwin::liveengine::flv {

Bytes Unescape(const uint8_t* data, size_t n) {
    Bytes out;
    out.reserve(n);
    int zeros = 0;
    for (size_t i = 0; i < n; ++i) {
        if (zeros >= 2 && data[i] == 3) {
            // Restarting the count lets back-to-back escapes both go: 00 00 03 00 00 03 becomes 00
            // 00 00 00.
            zeros = 0;
            continue;
        }
        zeros = data[i] == 0 ? zeros + 1 : 0;
        out.push_back(data[i]);
    }
    return out;
}

uint32_t BitReader::Bits(int n) {
    if (failed_ || n < 0 || n > 32 || pos_ + static_cast<size_t>(n) > size_ * 8) {
        failed_ = true;
        return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++pos_) v = v << 1 | ((data_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1);
    return v;
}

void BitReader::Skip(size_t n) {
    // Written as a subtraction so a huge n cannot overflow; pos_ never passes the end.
    if (failed_ || n > size_ * 8 - pos_) {
        failed_ = true;
        return;
    }
    pos_ += n;
}

uint32_t BitReader::Ue() {
    int zeros = 0;
    while (!failed_ && Bits(1) == 0) {
        if (++zeros > 31) {
            failed_ = true;
            return 0;
        }
    }
    if (failed_) return 0;
    if (zeros == 0) return 0;
    // Bits 00101 have two leading zeros, so the value is 4 - 1 + 1 = 4.
    uint64_t v = (uint64_t{1} << zeros) - 1 + Bits(zeros);
    if (v > 0xFFFFFFFEu) {
        failed_ = true;
        return 0;
    }
    return static_cast<uint32_t>(v);
}

int32_t BitReader::Se() {
    uint32_t k = Ue();
    // Codes 1, 2, 3, 4 map to 1, -1, 2, -2.
    if (k & 1) return static_cast<int32_t>((k + 1) / 2);
    return -static_cast<int32_t>(k / 2);
}

}  // namespace pellwin::liveengine::flv
