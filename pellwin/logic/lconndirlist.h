#pragma once

#include "ConnDirList.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnDirList);

}  // namespace pellwin::logic
