#pragma once

#include "ConnBleWifiGet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnBleWifiGet);

}  // namespace pellwin::logic
