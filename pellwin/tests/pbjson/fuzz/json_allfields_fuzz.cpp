// JSON texts into an all-fields command record with shared records nested.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Echo.pb.h"
#include "pbjson/decode.h"
#include "pbjson/encode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Echo::Req r;
    if (!pellwin::pbjson::FromJson(std::string_view(reinterpret_cast<const char*>(data), size), r).ok()) return 0;
    auto j = pellwin::pbjson::ToJson(r);
    if (!j.ok()) return 0;
    Echo::Req again;
    // A crash is the fuzzer's only signal, so a broken rule has to abort: whatever ToJson writes,
    // FromJson must accept. Input that does not decode is simply skipped.
    if (!pellwin::pbjson::FromJson(j.value(), again).ok()) std::abort();
    (void)pellwin::pbjson::LogJson(r);
    return 0;
}
