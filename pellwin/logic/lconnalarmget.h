#pragma once

#include "ConnAlarmGet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnAlarmGet);

}  // namespace pellwin::logic
