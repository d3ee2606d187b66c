#pragma once

#include "ConnFileEdit.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnFileEdit);

}  // namespace pellwin::logic
