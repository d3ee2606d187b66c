#pragma once

#include "ConnNotifyGet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnNotifyGet);

}  // namespace pellwin::logic
