// The gRPC face of the agent API on loopback: ConnQorvppEncode (a session
// and a real encode) and DetectNetwork (no work) through the real frame,
// 1 and 32 clients, beside the same commands through the qerpc face's
// controllers on the runner's TCP listener, and a bare gRPC service that
// answers at once (the baseline). Calls per second, p50/p99, peak memory.
#include <benchmark/benchmark.h>
#include <grpcpp/grpcpp.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_key.h"
#include "caller_latency.h"
#include "common/global/global.h"
#include "controller/apicontroller.h"
#include "controller/commandtable.h"
#include "controller/grpcc/commandservices.h"
#include "micro/rpcmultiserv/grpcserv.h"
#include "micro/rpcmultiserv/multiserv.h"
#include "peer_client.h"
#include "qerpc_run.h"
#include "qerpc/grpclimits.h"
#include "ravlink/useragent/api_unit_grpc_headers.h"
#include "support/free_port.h"

using namespace pellwin;

namespace {

constexpr int kCalls = 4000;
const char* const kSession = "bench-grpc-session";

enum Command { kEncode = 0, kDetect = 1 };

void addSession() {
    auto s = std::make_shared<global::SessionInfo>();
    s->Username = "bench-user";
    s->SessionID = kSession;
    (void)global::SessionCache.Set(kSession, s);
}

ConnQorvppEncode::Req encodeReq() {
    ConnQorvppEncode::Req r;
    r.set_session_id(kSession);
    r.mutable_iot_cmds()->set_did("bench-did");
    return r;
}

// Unary calls of one command from `clients` threads, one channel each.
void runGrpcClients(benchmark::State& state, uint16_t port, Command cmd) {
    const int clients = static_cast<int>(state.range(1));
    std::vector<std::shared_ptr<grpc::Channel>> channels;
    grpc::ChannelArguments args = qerpc::MessageLimitArgs();
    for (int c = 0; c < clients; ++c) {
        args.SetInt("bench.channel", c);  // a connection of its own
        channels.push_back(grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(port),
                                                     grpc::InsecureChannelCredentials(), args));
    }
    const auto encode = encodeReq();
    std::vector<double> us;
    double secs = 0;
    for (auto _ : state) {
        secs += ostrel::bench::RunCallers(clients, kCalls / clients + 50, us, [&](int c, int) {
            grpc::ClientContext ctx;
            grpc::Status st;
            if (cmd == kEncode) {
                ConnQorvppEncode::Resp resp;
                st = ConnQorvppEncode::QERpc::NewStub(channels[static_cast<size_t>(c)])->PCall(&ctx, encode, &resp);
            } else {
                DetectNetwork::Resp resp;
                st = DetectNetwork::QERpc::NewStub(channels[static_cast<size_t>(c)])
                         ->PCall(&ctx, DetectNetwork::Req(), &resp);
            }
            if (!st.ok()) state.SkipWithError(st.error_message().c_str());
        });
    }
    state.SetItemsProcessed(static_cast<int64_t>(us.size()));
    ostrel::bench::ReportLatencies(state, us, secs);
}

void BM_GrpcFace(benchmark::State& state) {
    logs::DefaultLog()->SetLevel(logs::Level::Warn);
    addSession();
    std::vector<std::unique_ptr<grpc::Service>> services;
    const uint16_t port = testsupport::FreePort();
    auto srv = rpcmultiserv::GrpcServ("127.0.0.1:" + std::to_string(port), [&](grpc::ServerBuilder& b) {
        for (const auto& row : controller::CommandTable)
            if (auto s = controller::grpcc::RegisterCommandService(row.name, b)) services.push_back(std::move(s));
    });
    if (!srv.ok()) {
        state.SkipWithError(srv.error().text().c_str());
        return;
    }
    runGrpcClients(state, port, static_cast<Command>(state.range(0)));
    srv.value()->Shutdown();
}
BENCHMARK(BM_GrpcFace)
    ->ArgsProduct({{kEncode, kDetect}, {1, 32}})
    ->ArgNames({"detect", "clients"})
    ->Iterations(3)
    ->UseRealTime();

// The baseline: the same services answering at once, without the frame.
template <typename Req, typename Resp>
struct Immediate : qerpc::QERpcServer<Req, Resp> {
    Result<Resp> PCall(grpc::ServerContext*, const Req&) override { return Resp(); }
};

void BM_BaselineBareGrpc(benchmark::State& state) {
    Immediate<ConnQorvppEncode::Req, ConnQorvppEncode::Resp> encode;
    Immediate<DetectNetwork::Req, DetectNetwork::Resp> detect;
    std::vector<std::unique_ptr<grpc::Service>> services;
    const uint16_t port = testsupport::FreePort();
    auto srv = rpcmultiserv::GrpcServ("127.0.0.1:" + std::to_string(port), [&](grpc::ServerBuilder& b) {
        services.push_back(ConnQorvppEncode::RegisterQERpcServer(b, encode));
        services.push_back(DetectNetwork::RegisterQERpcServer(b, detect));
    });
    if (!srv.ok()) {
        state.SkipWithError(srv.error().text().c_str());
        return;
    }
    runGrpcClients(state, port, static_cast<Command>(state.range(0)));
    srv.value()->Shutdown();
}
BENCHMARK(BM_BaselineBareGrpc)
    ->ArgsProduct({{kEncode, kDetect}, {1, 32}})
    ->ArgNames({"detect", "clients"})
    ->Iterations(3)
    ->UseRealTime();

// The same two commands through the qerpc face's controllers.
void BM_QerpcFace(benchmark::State& state) {
    logs::DefaultLog()->SetLevel(logs::Level::Warn);
    addSession();
    const auto cmd = static_cast<Command>(state.range(0));
    const int conns = static_cast<int>(state.range(1));
    ostrel::bench::QerpcRun run;
    if (!run.Start(state, conns, [](qerpc::Service& s) { controller::RegisterControllers(s); })) return;
    const std::string body = cmd == kEncode ? encodeReq().SerializeAsString() : DetectNetwork::Req().SerializeAsString();
    const Bytes payload(body.begin(), body.end());
    run.Measure(state, cmd == kEncode ? ConnQorvppEncode::kCmdID : DetectNetwork::kCmdID, payload, kCalls);
}
BENCHMARK(BM_QerpcFace)
    ->ArgsProduct({{kEncode, kDetect}, {1, 32}})
    ->ArgNames({"detect", "clients"})
    ->Iterations(3)
    ->UseRealTime();

}  // namespace
