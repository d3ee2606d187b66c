#pragma once

#include "ConnStorageInfo.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnStorageInfo);

}  // namespace pellwin::logic
