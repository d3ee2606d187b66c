// The number of tasks the process runs: its threads plus the jobs the
// shared server pool runs or holds.
#pragma once

#include <cstdint>

namespace pellwin::qorvpprof {

// At least 1.
int64_t RunningTasks();

}  // namespace pellwin::qorvpprof
