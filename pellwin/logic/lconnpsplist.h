#pragma once

#include "ConnPspList.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnPspList);

}  // namespace pellwin::logic
