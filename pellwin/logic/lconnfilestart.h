#pragma once

#include "ConnFileStart.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnFileStart);

}  // namespace pellwin::logic
