#pragma once

#include "ConnHistoryPlanSet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnHistoryPlanSet);

}  // namespace pellwin::logic
