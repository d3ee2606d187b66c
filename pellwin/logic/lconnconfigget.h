#pragma once

#include "ConnConfigGet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnConfigGet);

}  // namespace pellwin::logic
