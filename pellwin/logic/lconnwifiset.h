#pragma once

#include "ConnWifiSet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnWifiSet);

}  // namespace pellwin::logic
