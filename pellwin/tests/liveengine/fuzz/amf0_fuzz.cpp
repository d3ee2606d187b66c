// The AMF0 decoder alone; whatever decodes must encode again.
#include <cstdint>

#include "liveengine/rtmp/amf0.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pellwin::liveengine;
    auto v = amf0::DecodeAll(data, size);
    if (v.ok()) (void)amf0::EncodeAll(v.value());
    return 0;
}
