#pragma once

#include "ConnNotifySet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnNotifySet);

}  // namespace pellwin::logic
