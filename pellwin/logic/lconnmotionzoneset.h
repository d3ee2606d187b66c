#pragma once

#include "ConnMotionzoneSet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnMotionzoneSet);

}  // namespace pellwin::logic
