#pragma once

#include "UAStopPush.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(UAStopPush);

}  // namespace pellwin::logic
