#pragma once

#include "ConnFileDel.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnFileDel);

}  // namespace pellwin::logic
