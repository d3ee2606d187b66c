#pragma once

#include "ConnFileStop.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnFileStop);

}  // namespace pellwin::logic
