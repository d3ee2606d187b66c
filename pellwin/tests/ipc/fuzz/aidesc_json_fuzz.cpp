// Extension data of A/V packets as an AIDesc, then its plain JSON: what
// decodes always writes JSON that reads back to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ai.pb.h"
#include "pbjson/decode.h"
#include "pbjson/encode.h"
#include "pbjson/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AIDesc desc;
    if (!pellwin::pbjson::DecodeWire(data, size, desc).ok()) return 0;
    auto json = pellwin::pbjson::ToJson(desc);
    if (!json.ok()) std::abort();  // no floats: every record has a JSON form
    AIDesc back;
    if (!pellwin::pbjson::FromJson(json.value(), back).ok()) std::abort();
    desc.DiscardUnknownFields();
    if (back.SerializeAsString() != desc.SerializeAsString()) std::abort();
    return 0;
}
