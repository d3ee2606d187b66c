#pragma once

#include "GetAVQueue.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(GetAVQueue);

}  // namespace pellwin::logic
