// WriteAVData requests as qerpc and gRPC peers send them: a payload either
// fails to decode or its JSON form is written, reads back and writes the
// same again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "WriteAVData.pb.h"
#include "pbjson/decode.h"
#include "pbjson/encode.h"
#include "pbjson/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteAVData::Req req;
    if (!pellwin::pbjson::DecodeWire(data, size, req).ok()) return 0;
    auto json = pellwin::pbjson::ToJson(req);
    if (!json.ok()) std::abort();
    WriteAVData::Req back;
    if (!pellwin::pbjson::FromJson(json.value(), back).ok()) std::abort();
    auto again = pellwin::pbjson::ToJson(back);
    if (!again.ok() || again.value() != json.value()) std::abort();
    return 0;
}
