#pragma once

#include "ConnDirDel.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnDirDel);

}  // namespace pellwin::logic
