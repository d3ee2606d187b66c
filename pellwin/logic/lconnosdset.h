#pragma once

#include "ConnOsdSet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnOsdSet);

}  // namespace pellwin::logic
