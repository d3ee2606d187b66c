#pragma once

#include "ConnSecretGet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnSecretGet);

}  // namespace pellwin::logic
