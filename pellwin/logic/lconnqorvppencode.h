#pragma once

#include "ConnQorvppEncode.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnQorvppEncode);

}  // namespace pellwin::logic
