#pragma once

#include "ConnGetConninfo.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnGetConninfo);

}  // namespace pellwin::logic
