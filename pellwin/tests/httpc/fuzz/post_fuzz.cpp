// Random bodies through the POST pattern of a table of commands, in this
// process: every body ends in one envelope (or the codec's 500), and every
// log line it leaves is one JSON object. The first byte picks the command.
#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "controller/commandtable.h"
#include "controller/httpc/commandroutes.h"
#include "httpserver/context.h"
#include "logs/qelog.h"
#include "logs/sink.h"

namespace {

using namespace pellwin;

// Installed as the process's default log sink by the fuzz entry, so a malformed log line aborts on
// the input that caused it. The length is passed to the parser, so a NUL inside a line does not
// end the parse early.
class CheckedSink : public logs::Sink {
public:
    void WriteLine(const std::string& line) override {
        rapidjson::Document d;
        d.Parse(line.data(), line.size());
        if (d.HasParseError() || !d.IsObject()) std::abort();
    }
};

// Commands of every variant whose pre-check or lack of one runs nothing
// outside this process: without sessions no operation is reached.
const char* const kCommands[] = {"DetectNetwork", "ConnVideoPlay",    "AddDevices",     "ClearDeviceAll",
                                 "ConnWifiSet",   "PlayCloudByAlert", "ConnGetFlv",     "ConnQorvppDecode",
                                 "ConnBleWifiPut", "WriteAVData",     "DestroyedSession", "AVQueueClear",
                                 "ConnFileRecvRate", "ConnBleWifiGet", "SetLog",        "ConnTalkbackPlay"};

// A 500 is let through unread, as it carries no envelope; any other status but 200 aborts.
void checkEnvelope(const httpserver::Response& resp) {
    if (resp.Status == 500) return;
    if (resp.Status != 200) std::abort();
    rapidjson::Document d;
    d.Parse(resp.Body.data(), resp.Body.size());
    // The count and the key loop come before the lookups below, since rapidjson's operator[] must
    // not be asked for a member that is absent. Exactly four members also keep `i` within `keys`.
    if (d.HasParseError() || !d.IsObject() || d.MemberCount() != 4) std::abort();
    const char* keys[] = {"body", "errorMsg", "reqid", "result"};
    int i = 0;
    for (auto it = d.MemberBegin(); it != d.MemberEnd(); ++it, ++i)
        if (std::string(it->name.GetString()) != keys[i]) std::abort();
    if (!d["result"].IsUint64() || !d["errorMsg"].IsString()) std::abort();
    // A failure has to carry an empty string as its body; with result 0 the body may be any JSON
    // value.
    if (d["result"].GetUint64() != 0 && !(d["body"].IsString() && d["body"].GetStringLength() == 0)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A function-local static runs its initializer once per process, so the sink is in place
    // before the first request and is not rebuilt for each input.
    static const bool once = [] {
        logs::SetDefaultLog(logs::NewLogToSink(std::make_shared<CheckedSink>(), logs::Encoding::Json, false));
        return true;
    }();
    (void)once;
    // The first byte is read below and `size - 1` would wrap around on an empty input.
    if (size == 0) return 0;
    // With sixteen names the low four bits pick the command and bit 4 picks the settings: 0x12
    // gives index 2, AddDevices, under "dev". Another number of names would tie the two choices
    // together.
    const char* name = kCommands[data[0] % (sizeof kCommands / sizeof kCommands[0])];
    static const httpserver::Settings settings[2] = {[] {
                                                         httpserver::Settings s;
                                                         s.RunMode = "prod";
                                                         return s;
                                                     }(),
                                                     [] {
                                                         httpserver::Settings s;
                                                         s.RunMode = "dev";
                                                         return s;
                                                     }()};
    httpserver::Request req;
    req.Method = "POST";
    req.Path = controller::HttpRoute(name);
    req.RemoteAddr = "127.0.0.1:40000";
    // A one-byte input posts an empty body.
    req.Body.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    httpserver::Response resp;
    httpserver::HttpContext ctx(req, resp, settings[(data[0] >> 4) & 1], nullptr);
    auto make = controller::httpc::CommandControllerOf(name);
    if (!make) std::abort();
    auto c = make();
    c->Ctx = &ctx;
    c->Post();
    checkEnvelope(resp);
    ctx.RunAfterSend();
    return 0;
}
