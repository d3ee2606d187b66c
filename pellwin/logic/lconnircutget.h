#pragma once

#include "ConnIRCutGet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnIRCutGet);

}  // namespace pellwin::logic
