// UserQorvpp: a session's converter of the camera data-point stream. Input
// arrives in pieces of any size; whole frames are cut off the front and
// decoded, an unfinished tail waits for the next piece. A piece that makes
// the stream unreadable is refused whole: the kept bytes stay as they were.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/common/common.pb.h"
#include "baselib/common/bytes.h"
#include "baselib/common/result.h"

namespace pellwin::uauser {

// One data-point frame as a record.
struct Uqorvpp {
    int32_t Length = 0;
    int32_t Seq = 0;
    int32_t Direct = 0;
    int32_t CmdType = 0;
    std::string Payload;  // the payload of a frame that is no IoT command
    std::shared_ptr<::common::QeiotCmd> QeiotCmd;  // type 4
    int32_t Crc16 = 0;
};

class UserQorvpp {
public:
    // `mode` is the debugging step; 0 runs every step, and callers pass 0.
    Result<std::vector<Uqorvpp>> GoInputByte(const Bytes& input, int mode);
    // The frame of the record; values the frame or the IoT command cannot
    // carry are refused, never wrapped.
    Result<Bytes> GoEncode(const Uqorvpp& u) const;
    // The bytes kept for the next input.
    Bytes Kept() const;

private:
    mutable std::mutex mu_;
    Bytes kept_;
};

// A failure of GoInputByte because the gathered bytes do not begin with a
// frame header: no later input mends such a stream.
bool LostFrameHeader(const Error& e);

}  // namespace pellwin::uauser
