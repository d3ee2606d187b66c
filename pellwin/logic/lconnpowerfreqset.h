#pragma once

#include "ConnPowerFreqSet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnPowerFreqSet);

}  // namespace pellwin::logic
