// Cutting data-point frames off a byte stream by their length field. The
// checksum is left to Unpack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "baselib/common/bytes.h"
#include "baselib/common/result.h"
#include "qorvpp/qorvpp.h"

namespace pellwin::qorvpp {

struct SplitResult {
    pellwin::Bytes frame;  // empty when no whole frame is there yet
    pellwin::Bytes rest;
};
// The first whole frame and what follows it. Up to 5 bytes, or a frame not
// yet complete: no frame and the whole buffer as rest. A wrong marker fails.
Result<SplitResult> QorvppSplit(const pellwin::Bytes& buf);

// QorvppSplit over a range, without copying: the frame's size (0 when there
// is none yet); the rest starts there.
Result<size_t> QorvppSplitSize(const uint8_t* data, size_t size);

// The stream loop of a frame reader: input is appended to the kept rest,
// whole frames are cut and unpacked one by one, an incomplete tail waits for
// more. A wrong marker loses the stream: the kept bytes are dropped and the
// error returned; a frame that does not unpack is reported and skipped.
class SplitStream {
public:
    using OnFrame = std::function<void(Qorvpp& frame, const Status& unpacked)>;

    Status Feed(const uint8_t* data, size_t size, const OnFrame& onFrame);
    size_t Pending() const { return buf_.size() - start_; }

private:
    pellwin::Bytes buf_;
    size_t start_ = 0;
};

}  // namespace pellwin::qorvpp
