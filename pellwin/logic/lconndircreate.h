#pragma once

#include "ConnDirCreate.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnDirCreate);

}  // namespace pellwin::logic
