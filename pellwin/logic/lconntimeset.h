#pragma once

#include "ConnTimeSet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnTimeSet);

}  // namespace pellwin::logic
