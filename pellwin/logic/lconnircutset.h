#pragma once

#include "ConnIRCutSet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnIRCutSet);

}  // namespace pellwin::logic
