#pragma once

#include "ConnGetFlv.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

// Starts or joins the device's live stream and hands out its links.
PELLWIN_LOGIC_FUNCTION(ConnGetFlv);

}  // namespace pellwin::logic
