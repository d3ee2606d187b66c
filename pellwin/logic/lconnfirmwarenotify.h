#pragma once

#include "ConnFirmwareNotify.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnFirmwareNotify);

}  // namespace pellwin::logic
