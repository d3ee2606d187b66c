// qerpc over loopback TCP: Invoke latency (p50/p99) and calls per second for
// 1, 16 and 64 callers on one client, cipher 0 and 3; server throughput in
// dispatch modes 0, 1 and 2 with 16 connections. The baseline of the same
// run is a bare TCP request/answer of the same frame size.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/rand.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "logs/qelog.h"
#include "bench_key.h"
#include "caller_latency.h"
#include "tcp_pingpong.h"
#include "peak_memory.h"
#include "peer_client.h"
#include "qerpc/packets/defaultkey.h"
#include "qerpc/rpctcpserver.h"
#include "qerpc/tcpcliconn.h"
#include "support/echo_module.h"

using namespace pellwin;
using namespace std::chrono_literals;

namespace {

constexpr uint64_t kEcho = 30;

const Bytes& runKey() { return ostrel::bench::QerpcRunKey(); }

struct Server {
    std::unique_ptr<qerpc::RPCTCPServer> srv;
    std::thread serving;
    std::shared_ptr<testsupport::EchoController> ctl = std::make_shared<testsupport::EchoController>();

    explicit Server(qerpc::Mode mode, bool runTK = false) {
        runKey();
        srv = std::move(qerpc::NewRPCTCPServer("tcp://127.0.0.1:0", nullptr)).value();
        srv->Service = testsupport::EchoService(kEcho, ctl);
        srv->RunTK = runTK;
        srv->SetPktMode(mode);
        serving = std::thread([this] { (void)srv->Serve(); });
    }
    ~Server() {
        srv->Stop();
        serving.join();
    }
    uint16_t port() const {
        auto a = srv->Addr();
        return static_cast<uint16_t>(std::stoi(a.substr(a.rfind(':') + 1)));
    }
};

void BM_Invoke(benchmark::State& state) {
    const int callers = static_cast<int>(state.range(0));
    const auto cipher = static_cast<uint8_t>(state.range(1));
    Server server(qerpc::kModeOrder);
    auto cli = qerpc::Dail("tcp://127.0.0.1:" + std::to_string(server.port()), {}, server.srv->Service, 3s, nullptr)
                   .value();
    cli->SetCrypt(cipher);
    auto req = testsupport::MakeReq(std::string(100, 'x'), 1);
    std::vector<double> us;
    double secs = 0;
    for (auto _ : state) {
        secs += ostrel::bench::RunCallers(callers, 2000 / callers + 50, us, [&](int, int) {
            auto a = cli->Invoke(Context::Background(), kEcho, req);
            if (!a.ok()) state.SkipWithError(a.error().text().c_str());
        });
    }
    state.SetItemsProcessed(static_cast<int64_t>(us.size()));
    ostrel::bench::ReportLatencies(state, us, secs);
}
BENCHMARK(BM_Invoke)->ArgsProduct({{1, 16, 64}, {0, 3}})->ArgNames({"callers", "cipher"})->Iterations(3)->UseRealTime();

// The same request and answer sizes over plain sockets: one socket and one
// echo thread per caller.
void BM_BaselineTcpPingPong(benchmark::State& state) {
    ostrel::bench::RunTcpPingPong(state, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_BaselineTcpPingPong)->Arg(1)->Arg(16)->Arg(64)->ArgName("callers")->Iterations(3)->UseRealTime();

// 16 connections, each sending a request and waiting for its answer.
void BM_ServerMode(benchmark::State& state) {
    const auto mode = static_cast<qerpc::Mode>(state.range(0));
    Server server(mode);
    constexpr int kConns = 16;
    std::vector<std::unique_ptr<qerpc_peer::PeerClient>> conns;
    for (int c = 0; c < kConns; ++c) {
        conns.push_back(std::make_unique<qerpc_peer::PeerClient>());
        std::string error;
        if (!conns.back()->Connect("tcp", server.port(), {}, error)) state.SkipWithError(error.c_str());
    }
    Bytes payload = ToBytes(testsupport::MakeReq(std::string(100, 'x'), 1).SerializeAsString());
    std::vector<double> us;
    double secs = 0;
    for (auto _ : state) {
        secs += ostrel::bench::RunCallers(kConns, 500, us, [&](int c, int i) {
            auto& pc = *conns[static_cast<size_t>(c)];
            pc.SendCmd({kEcho, static_cast<uint64_t>(i + 1), payload}, runKey());
            if (pc.ReadFrame(5s).empty()) state.SkipWithError("no answer");
        });
    }
    state.SetItemsProcessed(static_cast<int64_t>(us.size()));
    ostrel::bench::ReportLatencies(state, us, secs);
}
BENCHMARK(BM_ServerMode)->Arg(0)->Arg(1)->Arg(2)->ArgName("mode")->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
