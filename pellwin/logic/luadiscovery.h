#pragma once

#include "UADiscovery.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(UADiscovery);

}  // namespace pellwin::logic
