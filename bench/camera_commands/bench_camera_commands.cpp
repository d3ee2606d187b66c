// Camera commands: QECall latency (p50/p99) against the camera mode of the
// qerpc peer for 1, 16 and 64 callers, beside a bare Invoke of an empty
// payload on the same connection; the AIDesc of an A/V packet decoded and
// written as plain JSON, beside the empty-extension path that writes "{}"
// without the codec; the checked wire encode and decode and the plain JSON
// of the larger replies (VideoPlay, a day's recordings, a catalogue page),
// beside protobuf's own encode.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "CustomCmd.qerpc.h"
#include "DirList.pb.h"
#include "HistoryDayList.pb.h"
#include "VideoPlay.pb.h"
#include "ai.pb.h"
#include "bench_key.h"
#include "caller_latency.h"
#include "camera_mode.h"
#include "peak_memory.h"
#include "pbjson/encode.h"
#include "pbjson/wire.h"
#include "qerpc/tcpcliconn.h"

using namespace pellwin;
using namespace std::chrono_literals;

namespace {

struct Camera {
    std::unique_ptr<qerpc_peer::CameraMode> cam;
    qerpc::RPCCliConnPtr conn;

    Camera() {
        qerpc_peer::CameraMode::Config cfg;
        cfg.key = ostrel::bench::QerpcRunKey();
        cfg.lifetime = std::chrono::seconds(600);
        cam = std::make_unique<qerpc_peer::CameraMode>(cfg);
        std::string error;
        if (!cam->Start(error)) std::abort();
        qerpc_peer::Reply echo;  // the request's own bytes back
        cam->Script(CustomCmd::kCmdID, echo);
        auto svc = std::make_shared<qerpc::Service>();
        CustomCmd::RegisterService(*svc, nullptr);
        conn = qerpc::DailNoReconn("tcp://127.0.0.1:" + std::to_string(cam->Port()), {}, svc, 10s, nullptr).value();
    }
    ~Camera() {
        (void)conn->Close();
        cam->Stop();
    }
};

Camera& camera() {
    static Camera c;
    return c;
}

// Every caller must get its answer; a failed call ends the run.
template <typename Fn>
void callers(benchmark::State& state, Fn one) {
    const int n = static_cast<int>(state.range(0));
    const int each = std::max(1, 2000 / n);
    for (auto _ : state) {
        std::vector<double> us;
        double seconds = ostrel::bench::RunCallers(n, each, us, [&](int c, int i) {
            if (!one(c, i)) std::abort();
        });
        ostrel::bench::ReportLatencies(state, us, seconds);
    }
}

void BM_QECall(benchmark::State& state) {
    auto& c = camera();
    callers(state, [&](int t, int i) {
        CustomCmd::Req req;
        req.add_arg_int32(t);
        req.add_arg_int32(i);
        auto a = CustomCmd::NewCustomCmdClient(c.conn).QECall(Context::Background(), req);
        return a.ok() && a.value().resp->arg_int32_size() == 2;
    });
}

// Baseline: Invoke of an empty payload, no typed response to check.
void BM_BareInvokeEmpty(benchmark::State& state) {
    auto& c = camera();
    callers(state, [&](int, int) { return c.conn->Invoke(Context::Background(), CustomCmd::kCmdID, CustomCmd::Req()).ok(); });
}

std::string extensionOfObjects(int n) {
    AIDesc d;
    for (int i = 0; i < n; ++i) {
        auto* o = d.add_objs();
        o->set_obj_type(i % 4);
        o->add_obj_id("obj-" + std::to_string(i));
        for (int k : {10, 20, 110, 220}) o->add_axis(k + i);
    }
    return d.SerializeAsString();
}

void BM_AIDescToJson(benchmark::State& state) {
    const std::string ext = extensionOfObjects(static_cast<int>(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        AIDesc d;
        if (!pbjson::DecodeWire(reinterpret_cast<const uint8_t*>(ext.data()), ext.size(), d).ok()) std::abort();
        auto j = pbjson::ToJson(d);
        bytes += j.value().size();
        benchmark::DoNotOptimize(j);
    }
    state.counters["json_bytes_per_packet"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
    reportPeakMemory(state);
}

// Baseline: a packet without extension data writes "{}" directly.
void BM_EmptyExtensionBaseline(benchmark::State& state) {
    for (auto _ : state) {
        std::string j = "{}";
        benchmark::DoNotOptimize(j);
    }
    reportPeakMemory(state);
}


template <typename T>
T build();

template <>
VideoPlay::Resp build() {
    VideoPlay::Resp r;
    r.set_qos(1);
    r.set_fps(25);
    r.set_format(2);
    r.set_render(1);
    return r;
}

// 50 files and 50 spans, ids above 2^53.
template <>
HistoryDayList::Resp build() {
    HistoryDayList::Resp r;
    r.set_total(50);
    for (int i = 0; i < 50; ++i) {
        auto* h = r.add_historys();
        h->set_start_time(20240315000000000 + i * 100000);
        h->set_length(60);
        h->set_file_id(9007199254740993u + static_cast<uint64_t>(i));
        h->set_thum_fid(static_cast<uint64_t>(i));
        h->set_history_type(1);
        auto* span = r.add_history_range();
        span->set_start_time(20240315000000000 + i * 100000);
        span->set_length(60);
        span->set_history_type(1);
    }
    return r;
}

// A full catalogue page.
template <>
DirList::Resp build() {
    DirList::Resp r;
    r.set_total(50);
    for (int i = 0; i < 50; ++i) {
        auto* e = r.add_lists();
        e->set_name("clip-" + std::to_string(i) + ".mp4");
        e->set_ftype(1);
        e->set_last_timesec(1700000000 + i);
        e->set_size(1 << 20);
        e->set_acl_str("rw");
        e->set_file_id(static_cast<uint64_t>(1000 + i));
        e->set_thum_fid(static_cast<uint64_t>(2000 + i));
    }
    return r;
}

template <typename T>
const T& sample() {
    static const T m = build<T>();
    return m;
}

template <typename T>
void BM_WireEncode(benchmark::State& state) {
    const T& m = sample<T>();
    for (auto _ : state) {
        std::string out;
        if (!pbjson::EncodeWire(m, out).ok()) std::abort();
        benchmark::DoNotOptimize(out);
    }
    state.counters["bytes"] = static_cast<double>(m.ByteSizeLong());
    reportPeakMemory(state);
}

// Baseline: protobuf's own encode of the same record.
template <typename T>
void BM_ProtobufEncodeBaseline(benchmark::State& state) {
    const T& m = sample<T>();
    for (auto _ : state) {
        std::string out;
        m.SerializeToString(&out);
        benchmark::DoNotOptimize(out);
    }
    reportPeakMemory(state);
}

template <typename T>
void BM_WireDecode(benchmark::State& state) {
    const std::string bytes = sample<T>().SerializeAsString();
    for (auto _ : state) {
        T m;
        if (!pbjson::DecodeWire(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), m).ok()) std::abort();
        benchmark::DoNotOptimize(m);
    }
    reportPeakMemory(state);
}

template <typename T>
void BM_PlainJson(benchmark::State& state) {
    const T& m = sample<T>();
    for (auto _ : state) {
        auto j = pbjson::ToJson(m);
        if (!j.ok()) std::abort();
        benchmark::DoNotOptimize(j);
    }
    reportPeakMemory(state);
}

}  // namespace

BENCHMARK_TEMPLATE(BM_WireEncode, VideoPlay::Resp);
BENCHMARK_TEMPLATE(BM_WireEncode, HistoryDayList::Resp);
BENCHMARK_TEMPLATE(BM_WireEncode, DirList::Resp);
BENCHMARK_TEMPLATE(BM_ProtobufEncodeBaseline, VideoPlay::Resp);
BENCHMARK_TEMPLATE(BM_ProtobufEncodeBaseline, HistoryDayList::Resp);
BENCHMARK_TEMPLATE(BM_ProtobufEncodeBaseline, DirList::Resp);
BENCHMARK_TEMPLATE(BM_WireDecode, VideoPlay::Resp);
BENCHMARK_TEMPLATE(BM_WireDecode, HistoryDayList::Resp);
BENCHMARK_TEMPLATE(BM_WireDecode, DirList::Resp);
BENCHMARK_TEMPLATE(BM_PlainJson, VideoPlay::Resp);
BENCHMARK_TEMPLATE(BM_PlainJson, HistoryDayList::Resp);
BENCHMARK_TEMPLATE(BM_PlainJson, DirList::Resp);

BENCHMARK(BM_QECall)->Arg(1)->Arg(16)->Arg(64)->Iterations(3)->UseRealTime();
BENCHMARK(BM_BareInvokeEmpty)->Arg(1)->Arg(16)->Arg(64)->Iterations(3)->UseRealTime();
BENCHMARK(BM_AIDescToJson)->Arg(0)->Arg(1)->Arg(8);
BENCHMARK(BM_EmptyExtensionBaseline);

BENCHMARK_MAIN();
