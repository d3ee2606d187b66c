#pragma once

#include "ConnFlipGet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnFlipGet);

}  // namespace pellwin::logic
