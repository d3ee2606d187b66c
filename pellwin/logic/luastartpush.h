#pragma once

#include "UAStartPush.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(UAStartPush);

}  // namespace pellwin::logic
