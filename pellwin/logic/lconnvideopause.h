#pragma once

#include "ConnVideoPause.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnVideoPause);

}  // namespace pellwin::logic
