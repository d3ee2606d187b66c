#pragma once

#include "ConnGetNetworkInfo.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnGetNetworkInfo);

}  // namespace pellwin::logic
