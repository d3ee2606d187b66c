// Live-stream figures of libmeltra: the scripted device feeds 1, 16 and 64
// streams of H.264 through Drevik live threads.
//   BM_LiveDecode: 25 frames/s per stream with a preview (decoding, no
//     widget): decoded frames/s per stream, CPU, the decode queue's drops
//     ("decode queue is full") and push-to-decoded p50/p99.
//   BM_LivePath: the same threads without a preview, fed as fast as the
//     queues take it: frames/s through device copy, queue, header check and
//     read, beside a plain memcpy of the same frames in the same run (aim:
//     one copy, at least 0.8x memcpy), with the share of the device's own
//     per-frame packet allocation measured alone.
// Each figure carries the process's peak memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <tarvlog/captureappender.h>

#include "core_base/wyvavpacket.h"
#include "core_live/dreviklivethread.h"
#include "core_video/pvprotodecodethread.h"
#include "fake_media/media_check.h"
#include "fake_media/media_source.h"
#include "bench_figures.h"
#include "peak_memory.h"
#include "support/livethreads.h"

namespace {

using meltra_bench::Clock;
using meltra_bench::percentile;
using meltra_bench::processCpuSeconds;
using meltra_bench::seconds;
using fake_media::Bytes;
using fake_media::VideoCodec;
using meltra_test::HookedLive;
using meltra_test::LiveFrame;

constexpr int kFrames = 50;

struct Resolution {
    int width, height;
};
const Resolution kResolutions[] = {{640, 360}, {1280, 720}, {1920, 1080}};

const std::vector<Bytes>& streamOf(int resolution) {
    static std::map<int, std::vector<Bytes>> cache;
    std::vector<Bytes>& frames = cache[resolution];
    if (frames.empty()) {
        const Resolution r = kResolutions[resolution];
        frames = fake_media::makeH264Frames(kFrames, r.width, r.height, 25);
    }
    return frames;
}

int64_t nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

// `streams` live threads on one scripted device (two streams per channel).
struct LiveSet {
    explicit LiveSet(int streams) : rig((streams + 1) / 2, 2 * ((streams + 1) / 2)) {
        for (int i = 0; i < streams; ++i) {
            auto thread = std::make_unique<HookedLive<DrevikLiveThread>>();
            meltra_test::setUp(*thread, rig, i / 2, i % 2, 200);
            threads.push_back(std::move(thread));
        }
    }
    ~LiveSet() {
        for (auto& t : threads) t->stop();
        for (auto& t : threads) t->waitForEnd(std::chrono::seconds(60));
    }
    meltra_test::LiveRig rig;
    std::vector<std::unique_ptr<HookedLive<DrevikLiveThread>>> threads;
};

// Args: streams, resolution index.
void BM_LiveDecode(benchmark::State& state) {
    const int streams = static_cast<int>(state.range(0));
    const std::vector<Bytes>& frames = streamOf(static_cast<int>(state.range(1)));
    const Resolution r = kResolutions[state.range(1)];
    if (frames.size() != size_t(kFrames)) {
        state.SkipWithError("no encoder for the stream");
        return;
    }
    ScopedLogCapture log({"meltr"});
    std::mutex mutex;
    std::vector<double> latencies;
    long decoded = 0;
    double wall = 0, feeding = 0, cpu = 0;
    for (auto _ : state) {
        LiveSet set(streams);
        for (auto& t : set.threads) {
            QObject::connect(
                t->m_decodeThr, &PvProtoDecodeThread::sig_decodeVideoOK, t.get(),
                [&](yuv_frame_s* yuv, rgb_frame_s*, bool) {
                    const double ms = static_cast<double>(nowUs() - static_cast<int64_t>(yuv->pts)) / 1000.0;
                    std::lock_guard<std::mutex> lock(mutex);
                    latencies.push_back(ms);
                    ++decoded;
                },
                Qt::DirectConnection);
            t->previewRef() = 1;
            t->play();
        }
        const auto t0 = Clock::now();
        const double c0 = processCpuSeconds();
        // One device receive thread, each stream at 25 frames/s.
        for (int i = 0; i < kFrames; ++i) {
            const auto due = t0 + std::chrono::milliseconds(40 * i);
            std::this_thread::sleep_until(due);
            for (int s = 0; s < streams; ++s)
                set.rig.device->pushVideo(s / 2, s % 2, VideoCodec::H264, frames[static_cast<size_t>(i)], r.width,
                                          r.height, nowUs(), i % 25 == 0 ? 0 : 1);
        }
        feeding += seconds(Clock::now() - t0);
        // The last frames get their chance to decode.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        wall += seconds(Clock::now() - t0);
        cpu += processCpuSeconds() - c0;
    }
    const double offered = static_cast<double>(kFrames) * streams * static_cast<double>(state.iterations());
    state.counters["decoded_pct"] = 100.0 * static_cast<double>(decoded) / offered;
    state.counters["offered_fps_per_stream"] = kFrames / std::max(feeding, 1e-9);
    state.counters["cpu_cores"] = cpu / std::max(wall, 1e-9);
    state.counters["decode_queue_full"] = log->count("decode queue is full");
    state.counters["p50_ms"] = percentile(latencies, 0.5);
    state.counters["p99_ms"] = percentile(latencies, 0.99);
    state.counters["peak_MiB"] = ostrel::bench::peakRssMiB();
}
BENCHMARK(BM_LiveDecode)
    ->ArgsProduct({{1, 16, 64}, {0, 2}})
    ->ArgNames({"streams", "res"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Args: streams, resolution index.
void BM_LivePath(benchmark::State& state) {
    const int streams = static_cast<int>(state.range(0));
    const std::vector<Bytes>& frames = streamOf(static_cast<int>(state.range(1)));
    const Resolution r = kResolutions[state.range(1)];
    if (frames.size() != size_t(kFrames)) {
        state.SkipWithError("no encoder for the stream");
        return;
    }
    constexpr int kRounds = 20;
    size_t bytesPerRound = 0;
    std::vector<int> types;
    for (const Bytes& f : frames) {
        bytesPerRound += f.size();
        types.push_back(fake_media::isKeyFrame(VideoCodec::H264, f) ? 0 : 1);
    }
    std::vector<uint8_t> target(frames.front().size() * 4 + (1 << 20));
    double path = 0, copy = 0, allocation = 0;
    long read = 0;
    for (auto _ : state) {
        LiveSet set(streams);
        for (auto& t : set.threads) t->play();
        // Timed from the moment every thread waits for its first frame.
        for (auto& t : set.threads)
            while (t->reads < 1) std::this_thread::yield();
        const auto t0 = Clock::now();
        for (int round = 0; round < kRounds; ++round)
            for (size_t i = 0; i < frames.size(); ++i)
                for (int s = 0; s < streams; ++s) {
                    const int index = (s / 2) * 2 + s % 2;
                    while (set.rig.device->queued(index) >= 140) std::this_thread::yield();
                    set.rig.device->pushVideo(s / 2, s % 2, VideoCodec::H264, frames[i], r.width, r.height,
                                              1000 + 40 * static_cast<int64_t>(round * kFrames + i), types[i]);
                }
        for (auto& t : set.threads) t->waitForRecorded(kRounds * kFrames);
        path += seconds(Clock::now() - t0);
        for (auto& t : set.threads) read += t->recorded;
        // Baseline: the same bytes copied once by memcpy, on one thread.
        const auto c0 = Clock::now();
        for (int round = 0; round < kRounds; ++round)
            for (size_t i = 0; i < frames.size(); ++i)
                for (int s = 0; s < streams; ++s) {
                    std::memcpy(target.data(), frames[i].data(), frames[i].size());
                    benchmark::DoNotOptimize(target.data());
                }
        copy += seconds(Clock::now() - c0);
        // The device's packet of each frame, allocated and freed alone.
        const auto a0 = Clock::now();
        for (int round = 0; round < kRounds; ++round)
            for (size_t i = 0; i < frames.size(); ++i)
                for (int s = 0; s < streams; ++s) {
                    AVPacket* p = wyvav_packet_alloc();
                    wyvav_new_packet(p, static_cast<int>(frames[i].size()) + WyvFramePacketOverhead);
                    benchmark::DoNotOptimize(p);
                    wyvav_packet_free(&p);
                }
        allocation += seconds(Clock::now() - a0);
    }
    const double frameCount = static_cast<double>(kRounds * kFrames) * streams * static_cast<double>(state.iterations());
    state.counters["frames_per_s"] = frameCount / std::max(path, 1e-9);
    state.counters["frames_read"] = static_cast<double>(read);
    state.counters["memcpy_frames_per_s"] = frameCount / std::max(copy, 1e-9);
    state.counters["vs_memcpy"] = copy / std::max(path, 1e-9);
    state.counters["alloc_share_pct"] = 100.0 * allocation / std::max(path, 1e-9);
    state.counters["MB_per_s"] = static_cast<double>(bytesPerRound) * kRounds * streams * state.iterations() /
                                 std::max(path, 1e-9) / 1e6;
    state.counters["peak_MiB"] = ostrel::bench::peakRssMiB();
}
BENCHMARK(BM_LivePath)
    ->ArgsProduct({{1, 16, 64}, {0, 2}})
    ->ArgNames({"streams", "res"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
