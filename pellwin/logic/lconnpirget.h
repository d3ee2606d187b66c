#pragma once

#include "ConnPirGet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnPirGet);

}  // namespace pellwin::logic
