#pragma once

#include "ConnLedSet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnLedSet);

}  // namespace pellwin::logic
