#pragma once

#include "ConnHistoryDays.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnHistoryDays);

}  // namespace pellwin::logic
