// Log levels: debug -1 .. fatal 5, written in lower case.
#pragma once

#include <cstdint>

namespace pellwin::logs {

enum class Level : int8_t { Debug = -1, Info = 0, Warn = 1, Error = 2, DPanic = 3, Panic = 4, Fatal = 5 };

const char* LevelName(Level l);

}  // namespace pellwin::logs
