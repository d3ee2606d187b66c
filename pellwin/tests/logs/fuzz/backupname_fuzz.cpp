// Names found in the log folder through the backup-name parser.
#include <cstddef>
#include <cstdint>
#include <string>

#include "logs/rollinglogger.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string name(reinterpret_cast<const char*>(data), size);
    for (const char* base : {"agent.log", "", "a"}) {
        auto b = pellwin::logs::ParseBackupName(base, name);
        if (b && (b->month < 1 || b->month > 12 || b->hour > 23 || b->index < 0)) __builtin_trap();
    }
    return 0;
}
