#pragma once

#include "ConnReset.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnReset);

}  // namespace pellwin::logic
