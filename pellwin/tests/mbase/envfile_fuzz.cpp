// Environment-file text through the parser.
#include <cstddef>
#include <cstdint>
#include <string>

#include "micro/mbase/mbase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto r = pellwin::mbase::ParseEnvText(std::string(reinterpret_cast<const char*>(data), size));
    if (r.ok())
        for (const auto& [k, v] : r.value()) (void)(k.size() + v.size());
    return 0;
}
