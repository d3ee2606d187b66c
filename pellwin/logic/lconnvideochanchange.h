#pragma once

#include "ConnVideoChanChange.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnVideoChanChange);

}  // namespace pellwin::logic
