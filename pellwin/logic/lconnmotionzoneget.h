#pragma once

#include "ConnMotionzoneGet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnMotionzoneGet);

}  // namespace pellwin::logic
