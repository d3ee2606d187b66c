#pragma once

#include "WriteFileData.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(WriteFileData);

}  // namespace pellwin::logic
