#pragma once

#include "ConnTalkbackPause.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnTalkbackPause);

}  // namespace pellwin::logic
