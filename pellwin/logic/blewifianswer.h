// The camera's provisioning answer read from the fragments a session kept:
// shared by the put of one more fragment and the plain re-read.
#pragma once

#include <string>

#include "uauser/localconndata.h"

namespace pellwin::logic {

struct BleWifiAnswer {
    std::string did;
    std::string lsign;
};

// Empty while the answer is incomplete or unreadable; the reasons other
// than "not all fragments yet" are logged as warnings.
BleWifiAnswer DecodeBleWifiAnswer(const uauser::LocalConnData& codec);

}  // namespace pellwin::logic
