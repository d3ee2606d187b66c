#pragma once

#include "ConnLowPowerSet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnLowPowerSet);

}  // namespace pellwin::logic
