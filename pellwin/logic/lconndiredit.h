#pragma once

#include "ConnDirEdit.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnDirEdit);

}  // namespace pellwin::logic
