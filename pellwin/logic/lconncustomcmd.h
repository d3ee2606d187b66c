#pragma once

#include "ConnCustomCmd.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnCustomCmd);

}  // namespace pellwin::logic
