#pragma once

#include "ConnSecretSet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnSecretSet);

}  // namespace pellwin::logic
