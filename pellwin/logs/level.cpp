#include "logs/level.h"

namespace pellwin::logs {

const char* LevelName(Level l) {
    switch (l) {
    case Level::Debug: return "debug";
    case Level::Info: return "info";
    case Level::Warn: return "warn";
    case Level::Error: return "error";
    case Level::DPanic: return "dpanic";
    case Level::Panic: return "panic";
    case Level::Fatal: return "fatal";
    }
    return "unknown";
}

}  // namespace pellwin::logs
