// The current time in whole seconds since 1970-01-01 UTC.
#pragma once

#include <cstdint>

#include "baselib/common/clock.h"

namespace pellwin::lowutil {

inline int64_t GetTimeSec() { return common::GetTimeSec(); }

}  // namespace pellwin::lowutil
