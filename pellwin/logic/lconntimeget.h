#pragma once

#include "ConnTimeGet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnTimeGet);

}  // namespace pellwin::logic
