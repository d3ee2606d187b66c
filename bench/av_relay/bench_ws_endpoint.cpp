// The A/V relay through the session WebSocket endpoint: cameras' frames
// (a 100 KB key frame every 25, 20 KB otherwise) through the frame callback
// to clients bound over "/ws/pellora" on a real HTTP server, 4 cameras into
// one session and 1 camera into each of 16 sessions. Beside the figures:
// the time a camera's callback takes (the encoding and the enqueue under
// the session's lock), CPU per frame and peak memory; the baseline is the
// bare loopback copy of the same bytes in bench_ws_leg.cpp's program.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "common/global/conf.h"
#include "common/global/global.h"
#include "common/global/ravlink_av.h"
#include "controller/httpc/websocket.h"
#include "httpserver/server.h"
#include "peak_memory.h"
#include "support/wsclient.h"

using namespace pellwin;

namespace {

constexpr int kFramesPerGop = 25;

struct Rig {
    boost::asio::io_context io;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work{io.get_executor()};
    std::vector<std::thread> threads;
    std::unique_ptr<httpserver::Server> server;
    std::vector<global::SessionInfoPtr> sessions;
    std::vector<std::unique_ptr<testsupport::WsClient>> clients;
    std::vector<std::pair<std::string, std::string>> cameras;  // user, did

    Rig(int sessionCount, int camerasPerSession) {
        global::PrivateConf.WsVideo = true;
        global::PrivateConf.WsWriteTimeoutMs = 60000;
        global::PrivateConf.WsQueueBytes = 1LL << 30;
        for (int i = 0; i < 2; ++i) threads.emplace_back([this] { io.run(); });
        httpserver::Settings s;
        s.HTTPPort = 0;
        server = std::make_unique<httpserver::Server>(s);
        server->Routes().Add("/ws/pellora", controller::httpc::WebsocketControllerFactory(io.get_executor()));
        (void)server->Start();
        for (int i = 0; i < sessionCount; ++i) {
            auto si = std::make_shared<global::SessionInfo>();
            si->Username = "bench-" + std::to_string(i);
            si->SessionID = "bench-s-" + std::to_string(i);
            si->AVQueue = std::make_shared<global::AVList>();
            si->SafeChan = std::make_shared<global::ReplyRegistry>();
            (void)global::SessionCache.Set(si->SessionID, si);
            auto c = std::make_unique<testsupport::WsClient>(server->HTTPPort(), testsupport::WsClient::Options{});
            c->SendBinary(R"({"session_id":")" + si->SessionID + R"("})");
            while (!si->WebsocketConn()) std::this_thread::yield();
            for (int k = 0; k < camerasPerSession; ++k) {
                const std::string did = si->SessionID + "-cam-" + std::to_string(k);
                auto ci = std::make_shared<global::ConnectionInfo>();
                ci->SessionID = si->SessionID;
                ci->Did = did;
                ci->Conn = std::make_shared<uauser::Ravlink>(uauser::NewConfig(nullptr), nullptr, did, nullptr);
                (void)global::ConnectionCache.Set(global::ConnKey(si->Username, did), ci);
                cameras.emplace_back(si->Username, did);
            }
            sessions.push_back(si);
            clients.push_back(std::move(c));
        }
    }
    ~Rig() {
        clients.clear();
        server->Stop();
        for (auto& s : sessions)
            if (auto ws = s->TakeWebsocketConn()) ws->Close();
        for (auto& [user, did] : cameras) global::ConnectionCache.Remove(global::ConnKey(user, did));
        for (auto& s : sessions) global::SessionCache.Remove(s->SessionID);
        work.reset();
        for (auto& t : threads) t.join();
    }
};

double percentile(std::vector<double> v, int p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * static_cast<size_t>(p) / 100)];
}

void BM_EndpointRelay(benchmark::State& state) {
    const int sessionCount = static_cast<int>(state.range(0));
    const int perSession = static_cast<int>(state.range(1));
    Rig rig(sessionCount, perSession);
    std::vector<uauser::CallAVPacket> key, delta;
    for (const auto& [user, did] : rig.cameras) {
        uauser::CallAVPacket p;
        p.Did = did;
        p.Userid = user;
        p.AVFormat = 1;
        p.AVIFrame = 1;
        p.Payload = Bytes(100 * 1024, 0x5a);
        key.push_back(p);
        p.AVIFrame = 0;
        p.Payload = Bytes(20 * 1024, 0x3c);
        delta.push_back(p);
    }
    global::UserAgentCallbacks cb;
    std::vector<double> batches, callbacks;
    std::mutex callbacksMu;
    size_t expectedEach = 0;
    const std::clock_t cpuStart = std::clock();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> cams;
        for (size_t c = 0; c < rig.cameras.size(); ++c)
            cams.emplace_back([&, c] {
                std::vector<double> mine;
                for (int i = 0; i < kFramesPerGop; ++i) {
                    const auto& pkt = i == 0 ? key[c] : delta[c];
                    const auto t0 = std::chrono::steady_clock::now();
                    (void)cb.AudioVideoCB(pkt.Userid, pkt.Did, pkt);
                    mine.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
                }
                std::lock_guard<std::mutex> l(callbacksMu);
                callbacks.insert(callbacks.end(), mine.begin(), mine.end());
            });
        for (auto& t : cams) t.join();
        expectedEach += static_cast<size_t>(perSession * kFramesPerGop);
        for (auto& client : rig.clients)
            if (!client->WaitMessages(expectedEach, std::chrono::seconds(60))) state.SkipWithError("a client fell behind");
        batches.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    const int64_t frames = state.iterations() * static_cast<int64_t>(rig.cameras.size()) * kFramesPerGop;
    state.SetItemsProcessed(frames);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(rig.cameras.size()) * (100 + 24 * 20) * 1024);
    state.counters["p50_gop_ms"] = percentile(batches, 50);
    state.counters["p99_gop_ms"] = percentile(batches, 99);
    state.counters["p50_callback_us"] = percentile(callbacks, 50);
    state.counters["p99_callback_us"] = percentile(callbacks, 99);
    if (frames > 0)
        state.counters["cpu_us_per_frame"] =
            1e6 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC / static_cast<double>(frames);
    reportPeakMemory(state);
}

}  // namespace

BENCHMARK(BM_EndpointRelay)->Args({1, 4})->Args({16, 1})->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
