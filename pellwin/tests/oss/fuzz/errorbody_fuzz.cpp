// Error bodies of the storage service into error texts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "oss/alioss/replies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto e = pellwin::oss::alioss::ServiceFailure(403, text, "req");
    if (e.text().find("status 403") == std::string::npos) __builtin_trap();
    return 0;
}
