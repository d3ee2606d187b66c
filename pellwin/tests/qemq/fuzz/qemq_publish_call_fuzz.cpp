// Broker bytes as a publish request, through the client's publish handling
// down to the session's CallQeiotCmd JSON, which must stay valid JSON.
#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "qemq/callqeiotcmd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QEMQPublish::Req req;
    if (!req.ParseFromArray(data, static_cast<int>(size))) return 0;
    std::string why;
    auto json = pellwin::qemq::PublishToCall(req, why);
    if (!json) {
        if (why.empty()) std::abort();
        return 0;
    }
    rapidjson::Document d;
    d.Parse(json->c_str(), json->size());
    if (d.HasParseError() || !d.IsObject()) std::abort();
    return 0;
}
