#pragma once

#include "ConnLedGet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnLedGet);

}  // namespace pellwin::logic
