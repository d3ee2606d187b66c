// Strict readers of the data-point frame: each fills its bytes completely or
// fails with the reader's error (Eof when nothing came, UnexpectedEof when
// the data ended part-way).
#pragma once

#include <array>
#include <cstdint>

#include "baselib/common/bytes.h"
#include "baselib/common/io.h"
#include "baselib/common/result.h"

namespace pellwin::qorvbyte {

Result<uint16_t> ReadUint16(Reader& r);

// The big-endian value and the two bytes as they came (a checksum covers them).
struct Uint16Adv {
    uint16_t value = 0;
    std::array<uint8_t, 2> raw{};
};
Result<Uint16Adv> ReadUint16Adv(Reader& r);

Result<uint8_t> ReadUint8(Reader& r);

// Exactly n bytes; the buffer grows as bytes arrive, so a large n that the
// data does not hold costs no more than the data.
Result<Bytes> ReadN(Reader& r, uint64_t n);

}  // namespace pellwin::qorvbyte
