// Reads the bits of a NAL unit's payload (the RBSP): emulation-prevention
// bytes removed, Exp-Golomb codes bounded. Reading past the end or an
// over-long code sets the error and yields 0, so a parser checks once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "baselib/common/bytes.h"

namespace pellwin::liveengine::flv {

// The payload of a NAL unit without its emulation-prevention bytes
// (00 00 03 -> 00 00).
Bytes Unescape(const uint8_t* data, size_t n);

class BitReader {
public:
    BitReader(const uint8_t* data, size_t n) : data_(data), size_(n) {}
    explicit BitReader(const Bytes& b) : BitReader(b.data(), b.size()) {}

    uint32_t Bits(int n);  // n <= 32
    bool Flag() { return Bits(1) != 0; }
    void Skip(size_t n);
    uint32_t Ue();  // at most 2^32 - 2
    int32_t Se();
    bool Failed() const { return failed_; }
    size_t Left() const { return failed_ ? 0 : size_ * 8 - pos_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;  // in bits
    bool failed_ = false;
};

}  // namespace pellwin::liveengine::flv
