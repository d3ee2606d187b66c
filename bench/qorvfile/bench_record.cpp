// The live-stream recorder: RecordCtx::AppendAV in frames a second with 1 KB
// and 64 KB payloads beside a plain vector append of the same payloads, and
// a whole 300 s recording at 2 Mbit/s appended and packed, with peak memory.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "baselib/common/clock.h"
#include "common/global/recordctx.h"
#include "logs/qelog.h"
#include "peak_memory.h"
#include "qerpc/packets/avpacket.h"

namespace {

using pellwin::Bytes;
using pellwin::global::RecordCtx;
using PacketPtr = std::shared_ptr<const pellwin::packets::AVPacket>;

// A batch stays well inside the container's 24-bit bounds at 64 KB.
constexpr int kBatch = 200;

void silent() { pellwin::logs::DefaultLog()->SetLevel(pellwin::logs::Level::Fatal); }

std::vector<PacketPtr> videoFrames(int n, size_t bytes, int64_t start, int64_t stepMs) {
    std::vector<PacketPtr> out;
    for (int i = 0; i < n; ++i) {
        auto p = std::make_shared<pellwin::packets::AVPacket>();
        p->AVFormat = 1;
        p->AVIFrame = i % 50 == 0;
        p->Timestamp = uint64_t(start + i * stepMs);
        p->Payload = Bytes(bytes, uint8_t(i));
        out.push_back(std::move(p));
    }
    return out;
}

// Started at once (no first-frame wait) and long enough never to end by itself.
std::shared_ptr<RecordCtx> runningRecord() {
    auto rd = std::make_shared<RecordCtx>(std::make_shared<pellwin::qorvcloud::QorvFile>());
    rd->Did = "BENCH-1";
    rd->IsReal = false;
    rd->RecordTime = std::chrono::hours(1);
    rd->StartRecord();
    return rd;
}

// Without an upload client the upload task packs the clip and stops there.
void finish(const std::shared_ptr<RecordCtx>& rd) {
    rd->Complete();
    (void)rd->WaitUploaded(std::chrono::minutes(5));
}

void BM_VectorAppendBaseline(benchmark::State& state) {
    const auto frames = videoFrames(kBatch, size_t(state.range(0)), pellwin::common::GetTimeMs(), 40);
    for (auto _ : state) {
        std::vector<Bytes> kept;
        for (const auto& f : frames) kept.push_back(f->Payload);
        benchmark::DoNotOptimize(kept.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBatch * state.range(0));
    reportPeakMemory(state);
}

void BM_RecordAppendAV(benchmark::State& state) {
    silent();
    const auto frames = videoFrames(kBatch, size_t(state.range(0)), pellwin::common::GetTimeMs(), 40);
    for (auto _ : state) {
        state.PauseTiming();
        auto rd = runningRecord();
        state.ResumeTiming();
        for (const auto& f : frames) (void)rd->AppendAV(f);
        state.PauseTiming();
        finish(rd);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBatch * state.range(0));
    reportPeakMemory(state);
}

// 300 s at 25 fps and 2 Mbit/s: 10 KB frames, one key frame in 50, and 25
// audio packets of 160 bytes a second. The container keeps what fits its
// 24-bit bounds; `frames_kept` says how much that was.
void BM_RecordAndPack300s(benchmark::State& state) {
    silent();
    const int64_t start = pellwin::common::GetTimeMs();
    const auto video = videoFrames(300 * 25, 10000, start, 40);
    std::vector<PacketPtr> frames;
    for (int i = 0; i < 300 * 25; ++i) {
        frames.push_back(video[size_t(i)]);
        auto a = std::make_shared<pellwin::packets::AVPacket>();
        a->AVFormat = 101;
        a->Timestamp = uint64_t(start + i * 40 + 20);
        a->Payload = Bytes(160, uint8_t(i));
        frames.push_back(std::move(a));
    }
    int64_t kept = 0;
    for (auto _ : state) {
        auto rd = runningRecord();
        kept = 0;
        for (const auto& f : frames) kept += rd->AppendAV(f).ok() ? 1 : 0;
        finish(rd);
    }
    state.counters["frames_kept"] = double(kept);
    state.counters["frames_sent"] = double(frames.size());
    reportPeakMemory(state);
}

BENCHMARK(BM_VectorAppendBaseline)->Arg(1024)->Arg(64 * 1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordAppendAV)->Arg(1024)->Arg(64 * 1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordAndPack300s)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
