// Splitting a camera's access unit into NAL units: Annex B (3- and 4-byte
// start codes) or 4-byte length prefixes. The units are views into the
// given bytes; nothing is copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "baselib/common/result.h"

namespace pellwin::liveengine::publish {

struct NalUnit {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// Zero bytes in front of a start code belong to it (a 4-byte start code or
// trailing zeros), and empty units are skipped. No start code at the front,
// or no unit at all, is an error.
Result<std::vector<NalUnit>> SplitAnnexB(const uint8_t* data, size_t n);
// Units each behind a 4-byte big-endian length; a length past the end is an
// error.
Result<std::vector<NalUnit>> SplitLengthPrefixed(const uint8_t* data, size_t n);

}  // namespace pellwin::liveengine::publish
