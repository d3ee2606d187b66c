// The records that cross from a device connection to its session.
#pragma once

#include <cstdint>
#include <string>

#include "baselib/common/bytes.h"

namespace pellwin::uauser {

// One decrypted camera frame.
struct CallAVPacket {
    std::string Did;
    int32_t AVIFrame = 0;  // 1: key frame
    int32_t AVFormat = 0;  // video up to 20, audio above
    int32_t AVChannel = 0;
    int32_t AVSeq = 0;
    int64_t Timestamp = 0;  // ms
    int32_t Source = 0;
    uint64_t FileID = 0;
    Bytes Payload;
    Bytes ExtData;
    std::string ExtJSON;
    std::string Userid;
};

struct CallFilePacket {
    uint64_t FileID = 0;
    uint64_t Offset = 0;
    Bytes Payload;
};

}  // namespace pellwin::uauser
