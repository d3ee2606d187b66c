// One log entry as the outputs see it.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "baselib/common/sourceloc.h"
#include "logs/field.h"
#include "logs/level.h"

namespace pellwin::logs {

struct Entry {
    Level level = Level::Info;
    std::chrono::system_clock::time_point time;
    std::string name;     // the logger's name; empty: none
    bool hasCaller = false;
    SourceLoc caller;
    std::string message;
    std::vector<Field> fields;  // context fields first, then the entry's own
};

}  // namespace pellwin::logs
