// The short tasks session replacement starts; joined at shut-down.
#pragma once

#include "qerpc/taskgroup.h"

namespace pellwin::model {

qerpc::TaskGroup& SessionTasks();

}  // namespace pellwin::model
