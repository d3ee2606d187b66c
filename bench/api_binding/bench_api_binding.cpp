// Agent API binding: the JSON form of a full ConnDirList page (50 entries)
// written and read, beside protobuf's own wire encode and decode of it; a
// unit's qerpc request handler beside the bare decode it wraps; and gRPC
// PCall latency (p50/p99) on loopback for 1 and 16 callers, beside a unit
// without fields as the transport's own floor.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "AVQueueClear.qegrpc.h"
#include "ConnDirList.qegrpc.h"
#include "ConnDirList.qerpc.h"
#include "caller_latency.h"
#include "codec_runs.h"
#include "peak_memory.h"

using namespace pellwin;

namespace {

ConnDirList::Resp fullPage() {
    ConnDirList::Resp r;
    r.set_total(5000);
    for (int i = 0; i < 50; ++i) {
        auto* e = r.add_lists();
        e->set_name("VID_20261227_" + std::to_string(100000 + i) + ".mp4");
        e->set_ftype(i % 3);
        e->set_owner_group("media");
        e->set_owner_user("camera");
        e->set_last_timesec(1798000000 + i);
        e->set_size(1048576LL * (i + 1));
        e->set_acl_str("rw-r--r--");
        e->set_attr(i & 1);
        e->set_video_sec(60);
        e->set_file_id(18446744073709551615ull - static_cast<uint64_t>(i));
        e->set_thum_fid(9007199254740993ull + static_cast<uint64_t>(i));
    }
    return r;
}

void BM_JsonEncode(benchmark::State& state) { apibench::JsonEncode(state, fullPage()); }
void BM_JsonDecode(benchmark::State& state) { apibench::JsonDecode(state, fullPage()); }
// Baseline: protobuf's binary encode and decode of the same page.
void BM_WireEncode(benchmark::State& state) { apibench::WireEncode(state, fullPage()); }
void BM_WireDecode(benchmark::State& state) { apibench::WireDecode(state, fullPage()); }

ConnDirList::Req typicalReq() {
    ConnDirList::Req req;
    req.set_session_id("3f2a9c51d0e84b7fa1c6e2d49b805f17");
    req.set_did("QRV-000123-ABCDE");
    req.set_dir_path("/sdcard/record");
    req.set_page(1);
    req.set_page_size(50);
    req.add_filter_ftype(1);
    return req;
}

struct Quiet : ConnDirList::Rpcer {
    void DestructHandle(const qerpc::RPCConnPtr&, packets::CmdPacket&, int64_t) override {}
    Status ReqHandle(const qerpc::RPCConnPtr&, packets::CmdPacket&, ConnDirList::Req& req) override {
        benchmark::DoNotOptimize(req);
        return Ok();
    }
    Status RespHandle(const qerpc::RPCConnPtr&, packets::CmdPacket&, ConnDirList::Resp&) override { return Ok(); }
};

packets::CmdPacket requestPacket() {
    packets::CmdPacket p;
    p.MessageType = packets::kTypePBBin;
    p.CmdID = ConnDirList::kCmdID;
    p.Payload = ToBytes(typicalReq().SerializeAsString());
    return p;
}

void BM_HandlerRequest(benchmark::State& state) {
    auto p = requestPacket();
    std::any h{ConnDirList::RpcerPtr(std::make_shared<Quiet>())};
    for (auto _ : state) {
        auto r = ConnDirList::_QERpc_Req_Handler(h, nullptr, p, true, qerpc::NewDecodeFunc(p));
        if (!r.ok()) std::abort();
        benchmark::DoNotOptimize(r);
    }
    reportPeakMemory(state);
}

// Baseline: the decode the handler wraps, into a fresh request.
void BM_BareDecode(benchmark::State& state) {
    auto p = requestPacket();
    for (auto _ : state) {
        auto msg = std::make_shared<ConnDirList::Req>();
        if (!qerpc::NewDecodeFunc(p)(*msg).ok()) std::abort();
        benchmark::DoNotOptimize(msg);
    }
    reportPeakMemory(state);
}

template <typename Req, typename Resp>
struct Fixed : qerpc::QERpcServer<Req, Resp> {
    Resp answer;
    Result<Resp> PCall(grpc::ServerContext*, const Req&) override { return answer; }
};

struct Loopback {
    Fixed<ConnDirList::Req, ConnDirList::Resp> dirList;
    Fixed<AVQueueClear::Req, AVQueueClear::Resp> empty;
    std::vector<std::unique_ptr<grpc::Service>> services;
    std::unique_ptr<grpc::Server> server;
    std::shared_ptr<grpc::Channel> channel;

    Loopback() {
        dirList.answer = fullPage();
        grpc::ServerBuilder b;
        int port = 0;
        b.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
        services.push_back(ConnDirList::RegisterQERpcServer(b, dirList));
        services.push_back(AVQueueClear::RegisterQERpcServer(b, empty));
        server = b.BuildAndStart();
        if (!server || port == 0) std::abort();
        channel = grpc::CreateChannel("127.0.0.1:" + std::to_string(port), grpc::InsecureChannelCredentials());
    }
};

Loopback& loopback() {
    static Loopback l;
    return l;
}

template <typename Fn>
void callers(benchmark::State& state, Fn one) {
    const int n = static_cast<int>(state.range(0));
    const int each = std::max(1, 2000 / n);
    for (auto _ : state) {
        std::vector<double> us;
        double seconds = ostrel::bench::RunCallers(n, each, us, [&](int, int) {
            if (!one()) std::abort();
        });
        ostrel::bench::ReportLatencies(state, us, seconds);
    }
}

void BM_GrpcPCallDirList(benchmark::State& state) {
    auto stub = ConnDirList::QERpc::NewStub(loopback().channel);
    const auto req = typicalReq();
    callers(state, [&] {
        grpc::ClientContext ctx;
        ConnDirList::Resp resp;
        return stub->PCall(&ctx, req, &resp).ok() && resp.lists_size() == 50;
    });
}

// Baseline: a call without fields either way.
void BM_GrpcPCallEmpty(benchmark::State& state) {
    auto stub = AVQueueClear::QERpc::NewStub(loopback().channel);
    callers(state, [&] {
        grpc::ClientContext ctx;
        AVQueueClear::Resp resp;
        return stub->PCall(&ctx, AVQueueClear::Req(), &resp).ok();
    });
}

}  // namespace

BENCHMARK(BM_JsonEncode);
BENCHMARK(BM_JsonDecode);
BENCHMARK(BM_WireEncode);
BENCHMARK(BM_WireDecode);
BENCHMARK(BM_HandlerRequest);
BENCHMARK(BM_BareDecode);
BENCHMARK(BM_GrpcPCallDirList)->Arg(1)->Arg(16)->Iterations(3)->UseRealTime();
BENCHMARK(BM_GrpcPCallEmpty)->Arg(1)->Arg(16)->Iterations(3)->UseRealTime();
BENCHMARK_MAIN();
