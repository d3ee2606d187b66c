#pragma once

#include "ConnPspAdd.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnPspAdd);

}  // namespace pellwin::logic
