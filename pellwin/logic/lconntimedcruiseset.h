#pragma once

#include "ConnTimedcruiseSet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnTimedcruiseSet);

}  // namespace pellwin::logic
