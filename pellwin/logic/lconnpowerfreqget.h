#pragma once

#include "ConnPowerFreqGet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnPowerFreqGet);

}  // namespace pellwin::logic
