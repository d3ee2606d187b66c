// The session codecs through their routes on loopback: connqorvppdecode on
// 1,000 data-point frames, sent one frame a request and all in one request,
// beside the session's stream decoder fed the same pieces in this process;
// connblewifiget round trips beside the provisioning codec's encode and cut
// alone. What the route adds is the difference; peak memory with each.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <memory>
#include <string>

#include "baselib/common/format.h"
#include "common/global/conf.h"
#include "httpserver/http_client.h"
#include "peak_memory.h"
#include "quiet_log.h"
#include "support/agent_under_test.h"
#include "uauser/localconndata.h"
#include "uauser/userqorvpp.h"

using namespace pellwin;

namespace {

constexpr int kFrames = 1000;

using ostrel::bench::QuietLog;

std::string base64(const Bytes& b) {
    std::string out(4 * ((b.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), b.data(), static_cast<int>(b.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

// One frame of a typical IoT command: a device, two numbers, one text.
Bytes oneFrame() {
    uauser::Uqorvpp u;
    u.CmdType = 4;
    u.QeiotCmd = std::make_shared<::common::QeiotCmd>();
    u.QeiotCmd->set_did("bench-dev-0001");
    u.QeiotCmd->set_seq(12);
    auto* c = u.QeiotCmd->add_cmds();
    c->set_cid(1201);
    c->add_pint(3);
    c->add_pint(-40);
    c->add_pstr("living-room-lamp");
    auto f = uauser::UserQorvpp().GoEncode(u);
    return f.ok() ? f.value() : Bytes{};
}

// The agent with one session of the known account; lines go nowhere.
class AgentSession {
public:
    AgentSession() {
        testsupport::AgentOptions o;
        o.runmode = "prod";
        agent_ = std::make_unique<testsupport::AgentUnderTest>(o);
        if (!agent_->Started()) {
            error_ = agent_->StartError();
            return;
        }
        sid_ = agent_->CreateSession();
        if (sid_.empty()) error_ = "no session";
    }
    ~AgentSession() {
        testsupport::AgentUnderTest::ClearSessions();
        agent_.reset();
    }
    bool Ready(benchmark::State& state) {
        if (!error_.empty()) state.SkipWithError(error_.c_str());
        return error_.empty();
    }
    uint16_t Port() const { return agent_->Port(); }
    const std::string& Token() const { return agent_->Token(); }
    const std::string& Sid() const { return sid_; }

private:
    QuietLog quiet_;
    std::unique_ptr<testsupport::AgentUnderTest> agent_;
    std::string sid_, error_;
};

// The 1,000 frames in pieces of `perPiece` frames.
std::vector<Bytes> pieces(int perPiece) {
    const Bytes f = oneFrame();
    std::vector<Bytes> out;
    for (int i = 0; i < kFrames; i += perPiece) {
        Bytes p;
        for (int k = 0; k < perPiece && i + k < kFrames; ++k) p.insert(p.end(), f.begin(), f.end());
        out.push_back(std::move(p));
    }
    return out;
}

void BM_QorvppDecodeRoute(benchmark::State& state) {
    AgentSession as;
    if (!as.Ready(state)) return;
    const testsupport::Headers headers = {{"Content-Type", "application/json"}, {"X-Pellwin-Token", as.Token()}};
    std::vector<std::string> bodies;
    size_t bytes = 0;
    for (const auto& p : pieces(static_cast<int>(state.range(0)))) {
        bytes += p.size();
        bodies.push_back(Sprintf(R"({"session_id":"%s","input_bytes":"%s"})", as.Sid(), base64(p)));
    }
    testsupport::HttpClient http(as.Port());
    for (auto _ : state) {
        for (const auto& b : bodies) {
            auto a = http.Call("POST", "/v3/useragent/connqorvppdecode", headers, b);
            if (a.status != 200 || a.body.find("\"result\":0") == std::string::npos) state.SkipWithError("the route failed");
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    state.SetItemsProcessed(int64_t{kFrames} * state.iterations());
    reportPeakMemory(state);
}
BENCHMARK(BM_QorvppDecodeRoute)->Arg(1)->Arg(kFrames)->ArgName("frames_per_request")->Iterations(5)->UseRealTime();

// The baseline: the stream decoder alone, fed the same pieces.
void BM_QorvppDecodeAlone(benchmark::State& state) {
    QuietLog quiet;
    const auto in = pieces(static_cast<int>(state.range(0)));
    size_t bytes = 0;
    for (const auto& p : in) bytes += p.size();
    uauser::UserQorvpp decoder;
    for (auto _ : state) {
        for (const auto& p : in) {
            auto frames = decoder.GoInputByte(p, 0);
            if (!frames.ok()) state.SkipWithError("the decoder failed");
            benchmark::DoNotOptimize(frames);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    state.SetItemsProcessed(int64_t{kFrames} * state.iterations());
    reportPeakMemory(state);
}
BENCHMARK(BM_QorvppDecodeAlone)->Arg(1)->Arg(kFrames)->ArgName("frames_per_request")->Iterations(5)->UseRealTime();

void BM_BleWifiGetRoute(benchmark::State& state) {
    AgentSession as;
    if (!as.Ready(state)) return;
    const testsupport::Headers headers = {{"Content-Type", "application/json"}, {"X-Pellwin-Token", as.Token()}};
    const std::string body = Sprintf(R"({"session_id":"%s","ssid":"bench-network","ssid_pwd":"bench-pass-0123"})", as.Sid());
    testsupport::HttpClient http(as.Port());
    for (auto _ : state) {
        auto a = http.Call("POST", "/v3/useragent/connblewifiget", headers, body);
        if (a.status != 200 || a.body.find("\"result\":0") == std::string::npos) state.SkipWithError("the route failed");
    }
    state.SetItemsProcessed(state.iterations());
    reportPeakMemory(state);
}
BENCHMARK(BM_BleWifiGetRoute)->Iterations(2000)->UseRealTime();

// The baseline: the same command encoded and cut by the codec alone.
void BM_BleWifiGetCodecAlone(benchmark::State& state) {
    QuietLog quiet;
    uauser::LocalConnData codec(global::PrivateConf.LocalConnKey);
    for (auto _ : state) {
        auto cmd = uauser::NewSimpleIotCmd("", "", 0);
        cmd.set_ans(true);
        auto* base = cmd.mutable_cmds(0);
        base->set_cid(10008);
        base->add_pstr("bench-network");
        base->add_pstr("bench-pass-0123");
        base->add_pstr("");
        auto body = codec.Encode(cmd);
        if (!body.ok()) state.SkipWithError("the codec failed");
        for (int i = 1; body.ok(); ++i) {
            auto f = codec.SmallPacketSplitByIdx(body.value(), 20, i);
            if (!f.ok()) break;
            benchmark::DoNotOptimize(f);
        }
    }
    state.SetItemsProcessed(state.iterations());
    reportPeakMemory(state);
}
BENCHMARK(BM_BleWifiGetCodecAlone)->Iterations(2000)->UseRealTime();

}  // namespace
