#pragma once

#include "ConnTalkbackPlay.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnTalkbackPlay);

}  // namespace pellwin::logic
