// Live media from fake cameras through libdrevik, the LAN front end and the
// Drevik device to readers of readLiveFrame: 1, 16 and 64 streams with the
// stream script of bench_drevik_live (100 KB key frame every 25, 10 KB
// otherwise, 25 fps, four streams per camera), then 4 streams of frames of
// one size from 1 KB to 512 KB. One reader is held back for the window, so
// its queue fills and the device must drop, not block: the other streams
// must lose nothing. Prints frames/s, MB/s, drops, the held-back stream's
// drops, the process CPU, a memcpy of the same bytes as the in-run baseline
// (MB/s) and the peak memory.

#include <benchmark/benchmark.h>

#include <QSharedPointer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "core_base/avpacketqueue.h"
#include "core_base/wyvavpacket.h"
#include "core_lan/drevikdeviceimpl.h"
#include "core_lan/wyvlannetsdkimpl.h"
#include "benchruntime.h"
#include "fake_drevik_camera/camera.h"
#include "copy_baseline.h"
#include "peak_memory.h"

namespace {

using ostrel::bench::cpuSeconds;
using ostrel::bench::memcpyMBps;
using Clock = std::chrono::steady_clock;
constexpr int kStreamsPerCamera = 4;
constexpr auto kWindow = std::chrono::seconds(4);
// Each stream sends the frames of the window and falls quiet, so that what
// was sent and what was read compare exactly. The held-back stream sends
// twice as fast: more than its queue of 150 holds.
constexpr int kFps = 25;
constexpr int kFramesPerStream = kFps * 4;

bool frontEndStarted() {
    static const bool started = [] {
        return startBenchFrontEnd() == Success;
    }();
    return started;
}

// What one stream's reader took out of its queue.
struct StreamCount {
    std::atomic<int64_t> frames{0};
    std::atomic<int64_t> bytes{0};
};

struct CameraRun {
    std::unique_ptr<fake_drevik::Camera> camera = std::make_unique<fake_drevik::Camera>();
    QSharedPointer<DrevikDeviceImpl> device;
    std::vector<std::unique_ptr<StreamCount>> counts;
    int streams = 0;
};

void runLive(benchmark::State& state, int streams, size_t keyBytes, size_t otherBytes) {
    if (!frontEndStarted()) {
        state.SkipWithError("libdrevik did not start");
        return;
    }
    std::vector<CameraRun> runs((streams + kStreamsPerCamera - 1) / kStreamsPerCamera);
    for (size_t i = 0; i < runs.size(); ++i) {
        CameraRun& run = runs[i];
        run.streams = std::min(kStreamsPerCamera, streams - static_cast<int>(i) * kStreamsPerCamera);
        const bool holds = i == 0 && streams > 1;
        run.camera->script([&](fake_drevik::CameraScript& s) {
            s.live_default.audio = false;
            s.live_default.fps = kFps;
            s.live_default.frame_limit = kFramesPerStream;
            s.live_default.synthetic.key_bytes = keyBytes;
            s.live_default.synthetic.other_bytes = otherBytes;
            if (holds) {
                s.live[0] = s.live_default;
                s.live[0].fps = 2 * kFps;
                s.live[0].frame_limit = 2 * kFramesPerStream;
            }
        });
        run.device.reset(new DrevikDeviceImpl(1, kStreamsPerCamera, benchRuntime().lanContext()));
        run.device->setParam("127.0.0.1", run.camera->port());
        run.device->setUserName("admin");
        run.device->setPassword("Bench-Pass-1");
        WyvDevSrchUserData record;
        record.netProtocolSet = 0x80;
        record.mirvpVersion = 0x20002;
        record.streamNumPerChannel = kStreamsPerCamera;
        run.device->setUserData(record);
        benchSdk().registerDevice(
            reinterpret_cast<quintptr>(static_cast<DeviceAbstract*>(run.device.data())), run.device);
        if (run.device->connect(3, 20) != Success) {
            state.SkipWithError("connect failed");
            return;
        }
        for (int s = 0; s < kStreamsPerCamera; ++s) run.counts.push_back(std::make_unique<StreamCount>());
    }

    // With one stream there is nothing to compare the held-back one with.
    const bool holdBack = streams > 1;
    auto heldBack = [&](size_t camera, int stream) { return holdBack && camera == 0 && stream == 0; };
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::vector<std::thread> readers;
        for (size_t c = 0; c < runs.size(); ++c) {
            for (int s = 0; s < runs[c].streams; ++s) {
                if (heldBack(c, s)) continue;
                readers.emplace_back([&, c, s] {
                    DeviceAbstract& device = *runs[c].device;
                    StreamCount& count = *runs[c].counts[static_cast<size_t>(s)];
                    while (!stop.load(std::memory_order_relaxed)) {
                        AVPacket* packet = nullptr;
                        if (device.readLiveFrame(0, s, packet, 100) != Success || !packet) continue;
                        uint32_t length = 0;
                        std::memcpy(&length, packet->data + 8, sizeof length);
                        count.frames.fetch_add(1, std::memory_order_relaxed);
                        count.bytes.fetch_add(length, std::memory_order_relaxed);
                        wyvav_packet_free(&packet);
                    }
                });
            }
        }
        const double cpuBefore = ostrel::bench::cpuSeconds();
        const auto start = Clock::now();
        for (CameraRun& run : runs)
            for (int s = 0; s < run.streams; ++s) run.device->enableMediaTransmit(0, s, true);
        std::this_thread::sleep_for(kWindow);
        // Frames still on the way count as delivered.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        stop.store(true);
        for (auto& t : readers) t.join();
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = ostrel::bench::cpuSeconds() - cpuBefore;

        int64_t sent = 0, delivered = 0, bytes = 0, heldSent = 0;
        for (size_t c = 0; c < runs.size(); ++c) {
            std::vector<int64_t> perStream(kStreamsPerCamera, 0);
            for (const fake_drevik::SentFrame& f : runs[c].camera->sentFrames())
                if (f.kind == fake_drevik::StreamKind::Live && f.id < kStreamsPerCamera) ++perStream[f.id];
            for (int s = 0; s < runs[c].streams; ++s) {
                if (heldBack(c, s)) {
                    heldSent = perStream[0];
                    continue;
                }
                sent += perStream[static_cast<size_t>(s)];
                delivered += runs[c].counts[static_cast<size_t>(s)]->frames.load();
                bytes += runs[c].counts[static_cast<size_t>(s)]->bytes.load();
            }
        }
        const int64_t heldQueued = holdBack ? runs[0].device->getLiveAVQueue(0)->size() : 0;
        for (CameraRun& run : runs)
            for (int s = 0; s < run.streams; ++s) run.device->enableMediaTransmit(0, s, false);

        state.SetIterationTime(wall);
        const double window = std::chrono::duration<double>(kWindow).count();
        state.counters["frames/s"] = benchmark::Counter(static_cast<double>(delivered) / window);
        state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6 / window);
        state.counters["drops"] = benchmark::Counter(static_cast<double>(sent - delivered));
        state.counters["held_drops"] = benchmark::Counter(static_cast<double>(heldSent - heldQueued));
        state.counters["cpu_pct"] = benchmark::Counter(100.0 * cpu / wall);
        const size_t frameBytes = delivered > 0 ? static_cast<size_t>(bytes / delivered) : otherBytes;
        state.counters["memcpy_MB/s"] = benchmark::Counter(ostrel::bench::memcpyMBps(bytes, frameBytes));
    }
    reportPeakMemory(state);
    for (CameraRun& run : runs) {
        run.device->disconnect();
        benchSdk().unregisterDevice(
            reinterpret_cast<quintptr>(static_cast<DeviceAbstract*>(run.device.data())));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

void BM_DeviceLiveStreams(benchmark::State& state) {
    runLive(state, static_cast<int>(state.range(0)), 100 * 1024, 10 * 1024);
}
BENCHMARK(BM_DeviceLiveStreams)->Arg(1)->Arg(16)->Arg(64)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DeviceLiveFrameSize(benchmark::State& state) {
    const size_t bytes = static_cast<size_t>(state.range(0));
    runLive(state, kStreamsPerCamera, bytes, bytes);
}
BENCHMARK(BM_DeviceLiveFrameSize)
    ->Arg(1024)
    ->Arg(16 * 1024)
    ->Arg(128 * 1024)
    ->Arg(512 * 1024)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchSdk().release();
    return 0;
}
