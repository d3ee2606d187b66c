// The camera's provisioning answer read from the fragments a session kept:
// shared by the put of one more fragment and the plain re-read.
#pragma once

#include <string>

#include "baselib/common/result.h"
#include "uauser/localconndata.h"

namespace pellwin::logic {

struct BleWifiAnswer {
    std::string did;
    std::string lsign;
};

// Empty while fragments are still missing; an error when the fragments are
// all there but do not make an answer (undecodable, no command, fewer than
// two texts), so that a broken answer never looks like an unfinished one.
Result<BleWifiAnswer> DecodeBleWifiAnswer(const uauser::LocalConnData& codec);

}  // namespace pellwin::logic
