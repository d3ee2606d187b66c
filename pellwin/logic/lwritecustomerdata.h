#pragma once

#include "WriteCustomerData.pb.h"
#include "logic/logic.h"

namespace pellwin::logic {

PELLWIN_LOGIC_FUNCTION(WriteCustomerData);

}  // namespace pellwin::logic
