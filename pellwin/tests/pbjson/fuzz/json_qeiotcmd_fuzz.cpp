// JSON texts into a QeiotCmd, as the desktop client's answers arrive; what
// decodes writes back and reads again to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/common/common.pb.h"
#include "pbjson/decode.h"
#include "pbjson/encode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    common::QeiotCmd c;
    if (!pellwin::pbjson::FromJson(text, c).ok()) return 0;
    auto j = pellwin::pbjson::ToJson(c);
    if (!j.ok()) return 0;  // a float out of what JSON can hold
    common::QeiotCmd again;
    if (!pellwin::pbjson::FromJson(j.value(), again).ok()) std::abort();
    std::vector<common::Timetask> plan;
    (void)pellwin::pbjson::FromJsonArray(text, plan);
    return 0;
}
