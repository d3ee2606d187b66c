#pragma once

#include "ConnWifiGet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnWifiGet);

}  // namespace pellwin::logic
