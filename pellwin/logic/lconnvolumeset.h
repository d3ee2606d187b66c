#pragma once

#include "ConnVolumeSet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnVolumeSet);

}  // namespace pellwin::logic
