#pragma once

#include "ConnVideoPlay.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnVideoPlay);

}  // namespace pellwin::logic
