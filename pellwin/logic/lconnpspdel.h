#pragma once

#include "ConnPspDel.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnPspDel);

}  // namespace pellwin::logic
