#pragma once

#include "ConnHistoryPlay.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnHistoryPlay);

}  // namespace pellwin::logic
