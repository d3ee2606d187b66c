#pragma once

#include "ConnPspCall.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnPspCall);

}  // namespace pellwin::logic
