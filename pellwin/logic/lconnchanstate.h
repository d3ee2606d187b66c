#pragma once

#include "ConnChanState.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnChanState);

}  // namespace pellwin::logic
