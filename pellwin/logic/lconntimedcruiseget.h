#pragma once

#include "ConnTimedcruiseGet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnTimedcruiseGet);

}  // namespace pellwin::logic
