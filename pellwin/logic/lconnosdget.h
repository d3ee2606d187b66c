#pragma once

#include "ConnOsdGet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnOsdGet);

}  // namespace pellwin::logic
