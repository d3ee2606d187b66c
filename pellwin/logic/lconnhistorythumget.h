#pragma once

#include "ConnHistoryThumGet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnHistoryThumGet);

}  // namespace pellwin::logic
