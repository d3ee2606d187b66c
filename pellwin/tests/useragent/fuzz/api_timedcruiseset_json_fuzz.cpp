// Cruise bodies as callers send them, into ConnTimedcruiseSet.Req with its
// shared schedule record: a body either fails whole or decodes to a record
// whose JSON form, log forms and wire form all hold up.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ConnTimedcruiseSet.pb.h"
#include "pbjson/decode.h"
#include "pbjson/encode.h"
#include "pbjson/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    ConnTimedcruiseSet::Req req;
    if (!pellwin::pbjson::FromJson(body, req).ok()) return 0;
    const std::string wire = req.SerializeAsString();
    auto json = pellwin::pbjson::ToJson(req);
    if (!json.ok()) std::abort();
    ConnTimedcruiseSet::Req again;
    if (!pellwin::pbjson::FromJson(json.value(), again).ok()) std::abort();
    if (again.SerializeAsString() != wire) std::abort();
    ConnTimedcruiseSet::Req parsed;
    if (!parsed.ParseFromString(wire) || parsed.SerializeAsString() != wire) std::abort();
    (void)pellwin::pbjson::LogJson(req);
    (void)pellwin::pbjson::String(req);
    return 0;
}
