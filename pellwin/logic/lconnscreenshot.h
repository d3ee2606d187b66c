#pragma once

#include "ConnScreenshot.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnScreenshot);

}  // namespace pellwin::logic
