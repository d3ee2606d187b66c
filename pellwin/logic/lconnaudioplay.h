#pragma once

#include "ConnAudioPlay.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnAudioPlay);

}  // namespace pellwin::logic
