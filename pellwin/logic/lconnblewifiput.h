#pragma once

#include "ConnBleWifiPut.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnBleWifiPut);

}  // namespace pellwin::logic
