// The polling road of the A/V relay: a client without a WebSocket asks
// GetAVQueue over the qerpc front end on loopback while a camera's frames
// reach its session at 25 fps through the frame callback, beside a command
// that does no work over the same connection (the front end's own cost)
// and the queue's logic called in-process. The push road of the same
// frames is bench_av_relay_ws.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/global/conf.h"
#include "common/global/global.h"
#include "common/global/ravlink_av.h"
#include "common/global/startup.h"
#include "controller/apicontroller.h"
#include "logic/lgetavqueue.h"
#include "peak_memory.h"
#include "qerpc/rpctcpserver.h"
#include "qerpc/tcpcliconn.h"

using namespace pellwin;

namespace {

double processCpuSec() {
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// One session without a WebSocket or callback address, one camera
// connection in the tables, and a feeder that hands its frames to the
// agent's frame callback every 40 ms.
class FedSession {
public:
    explicit FedSession(size_t frameBytes) {
        global::InitPackage();
        session_ = std::make_shared<global::SessionInfo>();
        session_->Username = "bench";
        session_->SessionID = "bench-poll";
        session_->AVQueue = std::make_shared<global::AVList>();
        (void)global::SessionCache.Set(session_->SessionID, session_);
        auto ci = std::make_shared<global::ConnectionInfo>();
        ci->SessionID = session_->SessionID;
        ci->Did = "bench-cam";
        ci->Conn = std::make_shared<uauser::Ravlink>(uauser::NewConfig(nullptr), nullptr, "bench-cam", nullptr);
        (void)global::ConnectionCache.Set(global::ConnKey("bench", "bench-cam"), ci);
        pkt_.Did = "bench-cam";
        pkt_.Userid = "bench";
        pkt_.AVFormat = 1;
        pkt_.Payload = Bytes(frameBytes, 0x5a);
        feeder_ = std::thread([this] {
            auto next = std::chrono::steady_clock::now();
            while (!stop_.load()) {
                pkt_.AVSeq++;
                (void)cb_.AudioVideoCB("bench", "bench-cam", pkt_);
                fed_.fetch_add(1);
                next += std::chrono::milliseconds(40);
                std::this_thread::sleep_until(next);
            }
        });
    }
    ~FedSession() {
        stop_.store(true);
        feeder_.join();
        global::ConnectionCache.Remove(global::ConnKey("bench", "bench-cam"));
        global::SessionCache.Remove(session_->SessionID);
    }
    uint64_t Fed() const { return fed_.load(); }
    const std::string& Id() const { return session_->SessionID; }

private:
    global::SessionInfoPtr session_;
    global::UserAgentCallbacks cb_;
    uauser::CallAVPacket pkt_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> fed_{0};
    std::thread feeder_;
};

// The agent's controllers on a qerpc TCP server on 127.0.0.1, one client.
class QerpcFace {
public:
    QerpcFace() {
        controller::RegisterControllers(*clientSvc_);
        controller::RegisterControllers(*svc_);
        auto s = qerpc::NewRPCTCPServer("tcp://127.0.0.1:0", {});
        if (!s.ok()) return;
        server_ = std::move(s.value());
        server_->Service = svc_;
        serving_ = std::thread([this] { (void)server_->Serve(); });
        auto c = qerpc::Dail("tcp://" + server_->Addr(), {}, clientSvc_, std::chrono::seconds(10), nullptr);
        if (c.ok()) client_ = c.value();
    }
    ~QerpcFace() {
        if (client_) (void)client_->Close();
        if (server_) {
            server_->Stop();
            serving_.join();
        }
    }
    qerpc::RPCCliConnPtr Client() const { return client_; }

private:
    qerpc::ServicePtr svc_ = std::make_shared<qerpc::Service>();
    qerpc::ServicePtr clientSvc_ = std::make_shared<qerpc::Service>();
    std::unique_ptr<qerpc::RPCTCPServer> server_;
    std::thread serving_;
    qerpc::RPCCliConnPtr client_;
};

void report(benchmark::State& state, double cpuStart, uint64_t got, uint64_t fed) {
    const double cpu = processCpuSec() - cpuStart;
    state.SetItemsProcessed(state.iterations());
    if (cpu > 0) state.counters["req_per_cpu_s"] = static_cast<double>(state.iterations()) / cpu;
    state.counters["frames_fed"] = static_cast<double>(fed);
    state.counters["frames_polled"] = static_cast<double>(got);
    reportPeakMemory(state);
}

// GetAVQueue requests as fast as one client asks them.
void BM_PollOverQerpc(benchmark::State& state) {
    FedSession fed(static_cast<size_t>(state.range(0)) * 1024);
    QerpcFace face;
    if (!face.Client()) {
        state.SkipWithError("no qerpc connection");
        return;
    }
    GetAVQueue::Req req;
    req.set_session_id(fed.Id());
    uint64_t got = 0;
    const double cpu = processCpuSec();
    for (auto _ : state) {
        auto r = GetAVQueue::Module::Call(*face.Client(), GetAVQueue::kCmdID, Context::Background(), req);
        if (!r.ok()) {
            state.SkipWithError("GetAVQueue failed");
            break;
        }
        if (r.value().resp && r.value().resp->exist()) ++got;
    }
    report(state, cpu, got, fed.Fed());
}

// Baseline: a command without work over the same front end.
void BM_BareCommandOverQerpc(benchmark::State& state) {
    QerpcFace face;
    if (!face.Client()) {
        state.SkipWithError("no qerpc connection");
        return;
    }
    RegisterCallback::Req req;
    const double cpu = processCpuSec();
    for (auto _ : state) {
        auto r = RegisterCallback::Module::Call(*face.Client(), RegisterCallback::kCmdID, Context::Background(), req);
        if (!r.ok()) {
            state.SkipWithError("RegisterCallback failed");
            break;
        }
    }
    report(state, cpu, 0, 0);
}

// The queue's logic alone, in-process.
void BM_PollLogic(benchmark::State& state) {
    FedSession fed(static_cast<size_t>(state.range(0)) * 1024);
    GetAVQueue::Req req;
    req.set_session_id(fed.Id());
    uint64_t got = 0;
    const double cpu = processCpuSec();
    for (auto _ : state) {
        auto [reply, code, err] = logic::LGetAVQueue(qorvtx::Context::Background(), nullptr, nullptr, req);
        if (reply && reply->exist()) ++got;
        benchmark::DoNotOptimize(reply);
    }
    report(state, cpu, got, fed.Fed());
}

}  // namespace

BENCHMARK(BM_PollOverQerpc)->Arg(1)->Arg(64)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_BareCommandOverQerpc)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_PollLogic)->Arg(1)->Arg(64)->MinTime(2.0)->UseRealTime();

BENCHMARK_MAIN();
