// Big-endian readers that hand back what they got: a short read gives 0 (or
// the bytes read so far) together with the reader's error.
#pragma once

#include <cstdint>

#include "baselib/common/bytes.h"
#include "baselib/common/io.h"
#include "baselib/common/result.h"

namespace pellwin::lowutil {

Result<uint16_t> ReadUint16(Reader& r);
Result<int16_t> ReadInt16(Reader& r);

// Reads n bytes. n may come from a peer, so the buffer grows as bytes arrive
// instead of being made n bytes long first. A short read returns the bytes
// read with Eof (none read) or UnexpectedEof (some read), or the reader's
// own failure.
Result<Bytes> ReadN(Reader& r, uint64_t n);

}  // namespace pellwin::lowutil
