#pragma once

#include "ConnHistoryDayList.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnHistoryDayList);

}  // namespace pellwin::logic
