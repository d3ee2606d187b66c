#pragma once

#include "WriteAVData.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(WriteAVData);

}  // namespace pellwin::logic
