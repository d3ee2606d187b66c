#pragma once

#include "ConnHistoryPause.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnHistoryPause);

}  // namespace pellwin::logic
