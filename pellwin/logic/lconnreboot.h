#pragma once

#include "ConnReboot.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnReboot);

}  // namespace pellwin::logic
