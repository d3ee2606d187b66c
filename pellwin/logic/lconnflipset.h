#pragma once

#include "ConnFlipSet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnFlipSet);

}  // namespace pellwin::logic
