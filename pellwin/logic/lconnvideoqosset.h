#pragma once

#include "ConnVideoQosSet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnVideoQosSet);

}  // namespace pellwin::logic
