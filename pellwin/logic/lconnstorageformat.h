#pragma once

#include "ConnStorageFormat.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnStorageFormat);

}  // namespace pellwin::logic
