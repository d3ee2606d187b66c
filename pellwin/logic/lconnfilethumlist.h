#pragma once

#include "ConnFileThumList.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(ConnFileThumList);

}  // namespace pellwin::logic
