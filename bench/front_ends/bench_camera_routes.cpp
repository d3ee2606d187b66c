// The camera routes on loopback, with a camera of the qerpc peer's camera
// mode opened over the agent's own OpenDevice route. connvideoplay through
// the whole pattern, 1 and 32 concurrent requests, beside the same camera
// command sent straight on the agent's link to the camera (the camera's own
// answer time): the difference is what the route adds. writeavdata with a
// 4 KB payload, the client's talk path, beside the link's own A/V writes to
// the same camera; messages per second each.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <memory>
#include <string>

#include "caller_latency.h"
#include "baselib/common/format.h"
#include "common/global/startup.h"
#include "httpserver/http_client.h"
#include "support/agent_under_test.h"
#include "support/camerahelper.h"
#include "uauser/ravlink/ravlink_cmds.h"
#include "quiet_log.h"

using namespace pellwin;

namespace {

constexpr int kCalls = 2000;
constexpr uint64_t kVideoPlay = 2610;

std::string base64(const Bytes& b) {
    std::string out(4 * ((b.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), b.data(), static_cast<int>(b.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

// The agent with one camera opened for one session; lines go nowhere.
class OpenedCamera {
public:
    OpenedCamera() {
        // The helper's cameras speak under the run's key, which the
        // program's main made the default key before any row.
        testsupport::AgentOptions o;
        o.runmode = "prod";
        agent_ = std::make_unique<testsupport::AgentUnderTest>(o);
        if (!agent_->Started()) {
            error_ = agent_->StartError();
            return;
        }
        global::InitPackage();
        cam_ = &cams_.Add("bench-cam");
        std::string error;
        if (!cam_->ScriptJson(kVideoPlay, R"({"code":0,"qos":2,"fps":25,"format":1,"render":1})", error)) {
            error_ = error;
            return;
        }
        auto session = testsupport::CameraSession("bench-user", "bench-s");
        const auto opened = cams_.OpenCamera(session, "bench-cam", [this](const std::string& sid, const std::string& did) {
            auto e = agent_->Command("OpenDevice", Sprintf(R"({"session_id":"%s","did":"%s"})", sid, did));
            return testsupport::OpenOutcome{e.result, e.errorMsg, ""};
        });
        if (opened.code != 0) error_ = "open: " + opened.error;
        link_ = testsupport::StoredLink("bench-user", "bench-cam");
        if (error_.empty() && !link_) error_ = "no link stored";
    }
    ~OpenedCamera() {
        if (link_) (void)link_->Close();
        global::ConnectionCache.Remove(global::ConnKey("bench-user", "bench-cam"));
        agent_.reset();
    }

    bool Ready(benchmark::State& state) {
        if (!error_.empty()) state.SkipWithError(error_.c_str());
        return error_.empty();
    }
    uint16_t Port() const { return agent_->Port(); }
    const std::string& Token() const { return agent_->Token(); }
    uauser::Ravlink& Link() { return *link_; }
    qerpc_peer::CameraMode& Camera() { return *cam_; }

private:
    ostrel::bench::QuietLog quiet_;
    std::unique_ptr<testsupport::AgentUnderTest> agent_;
    testsupport::LanCameras cams_;
    qerpc_peer::CameraMode* cam_ = nullptr;
    uauser::RavlinkPtr link_;
    std::string error_;
};

// Many callers, each on a keep-alive connection of its own, posting `body`
// to `route`.
void postMany(benchmark::State& state, OpenedCamera& oc, const std::string& route, const std::string& body) {
    const int clients = static_cast<int>(state.range(0));
    const testsupport::Headers headers = {{"Content-Type", "application/json"}, {"X-Pellwin-Token", oc.Token()}};
    std::vector<std::unique_ptr<testsupport::HttpClient>> conns;
    for (int c = 0; c < clients; ++c) conns.push_back(std::make_unique<testsupport::HttpClient>(oc.Port()));
    std::vector<double> us;
    double secs = 0;
    for (auto _ : state) {
        secs += ostrel::bench::RunCallers(clients, kCalls / clients + 20, us, [&](int c, int) {
            auto a = conns[static_cast<size_t>(c)]->Call("POST", route, headers, body);
            if (a.status != 200 || a.body.find("\"result\":0") == std::string::npos)
                state.SkipWithError("the route failed");
        });
    }
    state.SetItemsProcessed(static_cast<int64_t>(us.size()));
    ostrel::bench::ReportLatencies(state, us, secs);
}

void BM_ConnVideoPlayRoute(benchmark::State& state) {
    OpenedCamera oc;
    if (!oc.Ready(state)) return;
    postMany(state, oc, "/v3/useragent/connvideoplay",
             R"({"session_id":"bench-s","did":"bench-cam","channel":1,"qos":2,"format":1})");
}
BENCHMARK(BM_ConnVideoPlayRoute)->Arg(1)->Arg(32)->ArgName("clients")->Iterations(3)->UseRealTime();

// The baseline: the same command on the agent's link, no route around it.
void BM_VideoPlayOnTheLink(benchmark::State& state) {
    OpenedCamera oc;
    if (!oc.Ready(state)) return;
    const int callers = static_cast<int>(state.range(0));
    std::vector<double> us;
    double secs = 0;
    for (auto _ : state) {
        secs += ostrel::bench::RunCallers(callers, kCalls / callers + 20, us, [&](int, int) {
            if (!uauser::VideoPlayAdv(oc.Link(), 1, 2, 0, 1).ok()) state.SkipWithError("the camera failed");
        });
    }
    state.SetItemsProcessed(static_cast<int64_t>(us.size()));
    ostrel::bench::ReportLatencies(state, us, secs);
}
BENCHMARK(BM_VideoPlayOnTheLink)->Arg(1)->Arg(32)->ArgName("callers")->Iterations(3)->UseRealTime();

void BM_WriteAVDataRoute(benchmark::State& state) {
    OpenedCamera oc;
    if (!oc.Ready(state)) return;
    const std::string body =
        Sprintf(R"({"session_id":"bench-s","av":{"did":"bench-cam","av_format":102,"av_seq":1,"payload":"%s"}})",
                base64(Bytes(4096, 0x21)));
    postMany(state, oc, "/v3/useragent/writeavdata", body);
}
BENCHMARK(BM_WriteAVDataRoute)->Arg(1)->ArgName("clients")->Iterations(3)->UseRealTime();

// The baseline: the link's own A/V writes of the same packet.
void BM_WriteAVDataOnTheLink(benchmark::State& state) {
    OpenedCamera oc;
    if (!oc.Ready(state)) return;
    uauser::CallAVPacket p;
    p.Did = "bench-cam";
    p.AVFormat = 102;
    p.AVSeq = 1;
    p.Payload = Bytes(4096, 0x21);
    std::vector<double> us;
    double secs = 0;
    for (auto _ : state) {
        secs += ostrel::bench::RunCallers(1, kCalls, us, [&](int, int) {
            if (!oc.Link().WriteAVData(p).ok()) state.SkipWithError("the write failed");
        });
    }
    state.SetItemsProcessed(static_cast<int64_t>(us.size()));
    ostrel::bench::ReportLatencies(state, us, secs);
}
BENCHMARK(BM_WriteAVDataOnTheLink)->Iterations(3)->UseRealTime();

}  // namespace
