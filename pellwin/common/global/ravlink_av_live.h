// The live path of a camera frame: a device with a live session feeds it,
// and the frame reaches a client only where the caller says so.
#pragma once

#include <string>

#include "baselib/common/result.h"
#include "uauser/callrecords.h"
#include "uauser/ravlink/ravlink.h"

namespace pellwin::global {

struct LiveOutcome {
    bool handled = false;  // the device has a live session: the frame went there or nowhere
    Status status;         // a converter error, returned to the connection
    bool final = false;    // converted audio: goes to no client even in factory mode
};

LiveOutcome LivePath(const std::string& uid, const std::string& did, uauser::Ravlink& link,
                     const uauser::CallAVPacket& pkt);

// An AAC frame the live session can take: at least 8 bytes, the first
// three not zero.
bool AacUsable(const Bytes& b);

}  // namespace pellwin::global
