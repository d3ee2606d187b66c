#pragma once

#include "ConnPirSet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnPirSet);

}  // namespace pellwin::logic
