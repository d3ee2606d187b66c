#pragma once

#include "ConnEventRecordGet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnEventRecordGet);

}  // namespace pellwin::logic
