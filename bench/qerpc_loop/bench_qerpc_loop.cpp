// The event-loop RPC server against the TCP RPC server on loopback: calls
// per second with 100 and 1000 clients, each sending a request and waiting
// for its answer, in dispatch modes 1 (a task per packet) and 2 (the pool).
// The TCP server in the same run is the baseline; peak memory beside each.
#include <benchmark/benchmark.h>
#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "logs/qelog.h"
#include "bench_key.h"
#include "peak_memory.h"
#include "peer_client.h"
#include "qerpc/packets/defaultkey.h"
#include "qerpc/rpcloopserver.h"
#include "qerpc/rpctcpserver.h"
#include "support/echo_module.h"
#include "timingwheel/timingwheel.h"

using namespace pellwin;
using namespace std::chrono_literals;

namespace {

constexpr uint64_t kEcho = 31;

const Bytes& runKey() { return ostrel::bench::QerpcRunKey(); }

// One of the two servers, serving on its own thread.
struct Server {
    std::shared_ptr<testsupport::EchoController> ctl = std::make_shared<testsupport::EchoController>();
    timingwheel::TimingWheel wheel{10ms, 4096};
    std::unique_ptr<qerpc::RPCLoopServer> loop;
    std::unique_ptr<qerpc::RPCTCPServer> tcp;
    std::thread serving;

    Server(bool eventLoop, qerpc::Mode mode) {
        runKey();
        if (eventLoop) {
            wheel.Start();
            loop = std::move(qerpc::NewRPCLoopServer("tcp://127.0.0.1:0", 180, &wheel)).value();
            loop->Service = testsupport::EchoService(kEcho, ctl);
            loop->SetPktMode(mode);
            serving = std::thread([this] { (void)loop->Serve(); });
            while (loop->Addr().empty()) std::this_thread::sleep_for(1ms);
        } else {
            tcp = std::move(qerpc::NewRPCTCPServer("tcp://127.0.0.1:0", nullptr)).value();
            tcp->Service = testsupport::EchoService(kEcho, ctl);
            tcp->RunTK = mode == qerpc::kModeGo;
            tcp->SetPktMode(mode == qerpc::kModeGo ? qerpc::kModeOrder : mode);
            serving = std::thread([this] { (void)tcp->Serve(); });
        }
    }
    ~Server() {
        if (loop) loop->Stop();
        if (tcp) tcp->Stop();
        serving.join();
    }
    uint16_t port() const {
        auto a = loop ? loop->Addr() : tcp->Addr();
        return static_cast<uint16_t>(std::stoi(a.substr(a.rfind(':') + 1)));
    }
};

// args: event loop (1) or TCP server (0), clients, mode.
void BM_Server(benchmark::State& state) {
    const bool eventLoop = state.range(0) == 1;
    const int clients = static_cast<int>(state.range(1));
    const auto mode = static_cast<qerpc::Mode>(state.range(2));
    const int each = clients >= 1000 ? 30 : 200;
    Server server(eventLoop, mode);
    std::vector<std::unique_ptr<qerpc_peer::PeerClient>> conns;
    for (int c = 0; c < clients; ++c) {
        conns.push_back(std::make_unique<qerpc_peer::PeerClient>());
        std::string error;
        if (!conns.back()->Connect("tcp", server.port(), {}, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    Bytes payload = ToBytes(testsupport::MakeReq(std::string(100, 'x'), 1).SerializeAsString());
    int64_t calls = 0;
    double secs = 0;
    std::atomic<int> lost{0};
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        std::vector<std::thread> ts;
        for (int c = 0; c < clients; ++c) {
            ts.emplace_back([&, c] {
                auto& pc = *conns[static_cast<size_t>(c)];
                for (int i = 0; i < each; ++i) {
                    pc.SendCmd({kEcho, static_cast<uint64_t>(i + 1), payload}, runKey());
                    if (pc.ReadFrame(30s).empty()) lost.fetch_add(1);
                }
            });
        }
        for (auto& t : ts) t.join();
        secs += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        calls += int64_t{clients} * each;
    }
    if (lost.load()) state.SkipWithError("answers lost");
    state.SetItemsProcessed(calls);
    state.counters["qps"] = static_cast<double>(calls) / secs;
    state.counters["peak_rss_MiB"] = ostrel::bench::peakRssMiB();
    state.SetLabel(eventLoop ? "event loop" : "tcp server (baseline)");
}
BENCHMARK(BM_Server)
    ->ArgsProduct({{0, 1}, {100, 1000}, {1, 2}})
    ->ArgNames({"loop", "clients", "mode"})
    ->Iterations(2)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
