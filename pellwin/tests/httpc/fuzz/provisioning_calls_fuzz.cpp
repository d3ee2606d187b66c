// Random runs of Bluetooth packet puts, answer reads and data-point decodes
// on one session, through the routes' POST pattern in this process. Each
// call is a command byte, a length byte and that many bytes. Every call
// answers one of its codes; the session never holds a whole frame or more
// packets than one message has.
#include <openssl/evp.h>
#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/global/global.h"
#include "controller/commandtable.h"
#include "controller/httpc/commandroutes.h"
#include "httpserver/context.h"
#include "logs/qelog.h"
#include "logs/sink.h"
#include "qorvpp/split.h"
#include "uauser/localconndata.h"
#include "uauser/userqorvpp.h"

namespace {

using namespace pellwin;

class Discard : public logs::Sink {
public:
    void WriteLine(const std::string&) override {}
};

constexpr const char* kSession = "fuzz-provisioning";

std::string base64(const uint8_t* p, size_t n) {
    std::string out(4 * ((n + 2) / 3) + 1, '\0');
    const int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), p, static_cast<int>(n));
    out.resize(static_cast<size_t>(len));
    return out;
}

// The envelope's result; aborts on anything that is no envelope.
uint64_t post(const char* command, const std::string& body) {
    static const httpserver::Settings settings;
    httpserver::Request req;
    req.Method = "POST";
    req.Path = controller::HttpRoute(command);
    req.RemoteAddr = "127.0.0.1:40000";
    req.Body = body;
    httpserver::Response resp;
    httpserver::HttpContext ctx(req, resp, settings, nullptr);
    auto make = controller::httpc::CommandControllerOf(command);
    if (!make) std::abort();
    auto c = make();
    c->Ctx = &ctx;
    c->Post();
    ctx.RunAfterSend();
    rapidjson::Document d;
    d.Parse(resp.Body.data(), resp.Body.size());
    if (resp.Status != 200 || d.HasParseError() || !d.IsObject() || !d.HasMember("result") || !d["result"].IsUint64())
        std::abort();
    return d["result"].GetUint64();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = [] {
        logs::SetDefaultLog(logs::NewLogToSink(std::make_shared<Discard>(), logs::Encoding::Json, false));
        return true;
    }();
    (void)once;
    auto si = std::make_shared<global::SessionInfo>();
    si->Username = "fuzz-user";
    si->SessionID = kSession;
    si->BleWifi = std::make_shared<uauser::LocalConnData>("fuzzKeyOfThirtyTwoCharacters0123");
    (void)global::SessionCache.Set(kSession, si);

    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t op = data[at] % 3;
        const size_t n = std::min<size_t>(data[at + 1], size - at - 2);
        const std::string bytes = base64(data + at + 2, n);
        at += 2 + n;
        const size_t listed = si->BleWifi->SmallPacketCount();
        if (op == 0) {
            const uint64_t r =
                post("ConnBleWifiPut", std::string(R"({"session_id":")") + kSession + R"(","ble_data":")" + bytes + "\"}");
            // 104: an empty packet.
            if (r != 0 && r != 99 && r != 104) std::abort();
            if (r != 0 && si->BleWifi->SmallPacketCount() != listed) std::abort();
        } else if (op == 1) {
            if (post("ConnBleWifiResp", std::string(R"({"session_id":")") + kSession + "\"}") != 0) std::abort();
        } else {
            const Bytes before = si->Qorvpp() ? si->Qorvpp()->Kept() : Bytes{};
            const uint64_t r = post("ConnQorvppDecode", std::string(R"({"session_id":")") + kSession +
                                                            R"(","input_bytes":")" + bytes + "\"}");
            if (r != 0 && r != 32) std::abort();
            const Bytes kept = si->Qorvpp() ? si->Qorvpp()->Kept() : Bytes{};
            // A refused piece leaves the held bytes, or none when they had
            // lost the frame header.
            if (r == 32 && kept != before && !kept.empty()) std::abort();
            auto whole = qorvpp::QorvppSplitSize(kept.data(), kept.size());
            if (!whole.ok() || whole.value() != 0) std::abort();
        }
        if (si->BleWifi->SmallPacketCount() > 255) std::abort();
    }
    global::SessionCache.Remove(kSession);
    return 0;
}
