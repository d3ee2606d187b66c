#pragma once

#include "ConnFileAdd.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnFileAdd);

}  // namespace pellwin::logic
