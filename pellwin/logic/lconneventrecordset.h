#pragma once

#include "ConnEventRecordSet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnEventRecordSet);

}  // namespace pellwin::logic
