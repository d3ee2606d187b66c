// Unsigned base-128 varints of the qerpc wire.
#pragma once

#include <cstdint>

#include "baselib/common/bytes.h"
#include "baselib/common/io.h"

namespace pellwin::packets {

struct Varint {
    uint64_t value = 0;
    Bytes raw;  // the bytes consumed, as read
};

// Reads one byte at a time, stopping after a byte with the high bit clear or
// after maxBytes bytes. An incomplete or overflowing varint, or one cut off by
// a failed read, decodes as 0; the failure shows at the next read.
Varint decodeVarint(Reader& r, int maxBytes);

// decodeVarint, appending the bytes consumed to `raw` (a record's VarHeader).
uint64_t readVarintInto(Reader& r, int maxBytes, Bytes& raw);

void AppendVarint(Bytes& out, uint64_t v);

}  // namespace pellwin::packets
