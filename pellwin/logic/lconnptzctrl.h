#pragma once

#include "ConnPtzCtrl.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnPtzCtrl);

}  // namespace pellwin::logic
