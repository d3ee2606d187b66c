// API bodies as callers send them, into ConnDirList.Req, ConnConfigGet.Resp
// (which nests a shared record) and ConnHistoryPlanSet.Req (a list of shared
// records), and by a tag byte into the IoT-command and file-addition
// requests: a body either fails or decodes to a record whose JSON form reads
// back to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ConnConfigGet.pb.h"
#include "ConnDirList.pb.h"
#include "ConnExecIOTCMD.pb.h"
#include "ConnFileAdd.pb.h"
#include "ConnHistoryPlanSet.pb.h"
#include "pbjson/decode.h"
#include "pbjson/encode.h"

namespace {

void roundTrip(google::protobuf::Message& m, std::string_view body) {
    if (!pellwin::pbjson::FromJson(body, m).ok()) return;
    auto json = pellwin::pbjson::ToJson(m);
    if (!json.ok()) std::abort();
    std::unique_ptr<google::protobuf::Message> again(m.New());
    if (!pellwin::pbjson::FromJson(json.value(), *again).ok()) std::abort();
    if (again->SerializeAsString() != m.SerializeAsString()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    // Tagged units first; any other first byte picks one of the three.
    if (data[0] == 'I') {
        ConnExecIOTCMD::Req m;
        roundTrip(m, body);
        return 0;
    }
    if (data[0] == 'F') {
        ConnFileAdd::Req m;
        roundTrip(m, body);
        return 0;
    }
    switch (data[0] % 3) {
    case 0: {
        ConnDirList::Req m;
        roundTrip(m, body);
        break;
    }
    case 1: {
        ConnConfigGet::Resp m;
        roundTrip(m, body);
        break;
    }
    default: {
        ConnHistoryPlanSet::Req m;
        roundTrip(m, body);
        break;
    }
    }
    return 0;
}
