#pragma once

#include "ConnLowPowerGet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnLowPowerGet);

}  // namespace pellwin::logic
