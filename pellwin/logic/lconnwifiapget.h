#pragma once

#include "ConnWifiAPGet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnWifiAPGet);

}  // namespace pellwin::logic
