#pragma once

#include "ConnVolumeGet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnVolumeGet);

}  // namespace pellwin::logic
