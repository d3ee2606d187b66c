#pragma once

#include "ConnHistoryDel.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnHistoryDel);

}  // namespace pellwin::logic
