#pragma once

#include "ConnAudioPause.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnAudioPause);

}  // namespace pellwin::logic
