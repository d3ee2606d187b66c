#pragma once

#include "ConnHistoryPlanGet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnHistoryPlanGet);

}  // namespace pellwin::logic
