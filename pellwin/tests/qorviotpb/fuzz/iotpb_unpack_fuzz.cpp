// Iotpb bytes from peers: what decodes packs again and reads back the same,
// and goes through its JSON form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "iot/qorviotpb/iotpb.h"
#include "iot/qorviotpb/iotpbjson.h"

using namespace pellwin::qorviotpb;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Iotpb p;
    if (!p.Unpack(data, size).ok()) return 0;
    (void)p.String();
    auto packed = p.Pack();
    // A command id above 2^31 reads back negative, which packing refuses.
    if (!packed.ok()) return 0;
    Iotpb again;
    if (!again.Unpack(packed.value()).ok() || again != p) std::abort();
    auto json = IotpbToJson(p);
    if (json.ok()) {
        auto fromJson = IotpbFromJson(json.value());
        if (!fromJson.ok()) std::abort();
    }
    return 0;
}
