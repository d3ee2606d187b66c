#pragma once

#include "ConnQorvppDecode.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnQorvppDecode);

}  // namespace pellwin::logic
