#pragma once

#include "ConnExecIOTCMD.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnExecIOTCMD);

}  // namespace pellwin::logic
