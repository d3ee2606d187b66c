#pragma once

#include "ConnFileAttrSet.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnFileAttrSet);

}  // namespace pellwin::logic
