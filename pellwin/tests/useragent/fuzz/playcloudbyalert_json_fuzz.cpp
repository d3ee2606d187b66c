// Alarm bodies as HTTP callers send them, into PlayCloudByAlert.Req, which
// nests the storage access and the alert record with its int64, float and
// bytes lists: a body either fails or decodes to a record whose API and log
// forms can be written and whose API form reads back to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "PlayCloudByAlert.pb.h"
#include "pbjson/decode.h"
#include "pbjson/encode.h"
#include "pbjson/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    PlayCloudByAlert::Req m;
    if (!pellwin::pbjson::FromJson(body, m).ok()) return 0;
    auto json = pellwin::pbjson::ToJson(m);
    if (!json.ok() || !pellwin::pbjson::ToLogJson(m).ok()) std::abort();
    (void)pellwin::pbjson::String(m);
    PlayCloudByAlert::Req again;
    if (!pellwin::pbjson::FromJson(json.value(), again).ok()) std::abort();
    if (again.SerializeAsString() != m.SerializeAsString()) std::abort();
    return 0;
}
