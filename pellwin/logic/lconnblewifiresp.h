#pragma once

#include "ConnBleWifiResp.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnBleWifiResp);

}  // namespace pellwin::logic
