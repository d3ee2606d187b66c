#pragma once

#include "ConnAlarmSet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnAlarmSet);

}  // namespace pellwin::logic
