// The live frame path of a device: a receive thread calls onLiveVideoData,
// a reader thread calls readLiveFrame and frees the packet, for 1 KiB and
// 200 KiB frames. Beside each run, in the same run, a plain memcpy of the
// same frames is the baseline. Figures: frames/s, GB/s, the ratio to the
// memcpy rate, minor page faults per frame and the process's peak memory.
// The aim for 200 KiB frames is 0.8x the memcpy rate (not a pass mark).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "core_base/avpacketqueue.h"
#include "core_base/wyvavpacket.h"
#include "peak_memory.h"
#include "support/stubdevice.h"

namespace {

using Clock = std::chrono::steady_clock;

// The frame path of a LAN device: its streams per channel come from the
// device base, as for the real devices, not through the test script's lock.
class LanFrameDevice : public StubDevice {
public:
    using StubDevice::StubDevice;
    int getStreamCountPerChannel() override { return DeviceAbstract::getStreamCountPerChannel(); }
};

long minorFaults() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Bytes per second of a plain memcpy of `frames` frames of n bytes into one
// buffer kept between copies (with the packet's header room before it).
double memcpyRate(const std::vector<uint8_t>& bytes, int frames) {
    std::vector<uint8_t> target(bytes.size() + WyvFramePacketOverhead);
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i) {
        std::memcpy(target.data() + WyvFrameHeaderSize, bytes.data(), bytes.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    return static_cast<double>(bytes.size()) * frames / s;
}

template <class Device>
void BM_LiveFramePath(benchmark::State& state) {
    const auto n = static_cast<uint32_t>(state.range(0));
    constexpr int kBatch = 2000;
    auto device = connectedDevice<Device>(1, 1);
    AVPacketQueue* queue = device->getLiveAVQueue(0);
    std::vector<uint8_t> bytes(n, 0x5a);
    WyvVideoFrame frame;
    frame.data = bytes.data();
    frame.length = n;

    double baseline = 0;  // the best memcpy rate seen in this run
    double pathSeconds = 0;
    long faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        baseline = std::max(baseline, memcpyRate(bytes, kBatch));
        const long faultsBefore = minorFaults();
        const auto start = Clock::now();
        state.ResumeTiming();
        std::atomic<bool> readerGone{false};
        std::thread receiver([&] {
            for (int i = 0; i < kBatch; ++i) {
                // Wait for room instead of dropping, to measure what the path
                // carries; a reader that gave up frees no room.
                while (queue->isFull()) {
                    if (readerGone.load()) return;
                    std::this_thread::yield();
                }
                device->onLiveVideoData(nullptr, 0, 0, &frame);
            }
        });
        for (int got = 0; got < kBatch;) {
            AVPacket* p = nullptr;
            const WyvRetError rc = device->readLiveFrame(0, 0, p, 1000);
            if (rc != Success) {
                readerGone.store(true);
                state.SkipWithError("frame lost");
                break;
            }
            if (p) {
                benchmark::DoNotOptimize(p->data);
                wyvav_packet_free(&p);
                ++got;
            }
        }
        receiver.join();
        state.PauseTiming();
        pathSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        faults += minorFaults() - faultsBefore;
        state.ResumeTiming();
    }
    const double frames = static_cast<double>(state.iterations()) * kBatch;
    const double rate = frames * n / pathSeconds;
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.SetBytesProcessed(static_cast<int64_t>(frames) * n);
    state.counters["frames_per_s"] = frames / pathSeconds;
    state.counters["GB_per_s"] = rate / 1e9;
    state.counters["memcpy_GB_per_s"] = baseline / 1e9;
    state.counters["vs_memcpy"] = rate / baseline;
    state.counters["faults_per_frame"] = static_cast<double>(faults) / frames;
    state.counters["peak_MiB"] = ostrel::bench::peakRssMiB();
}
BENCHMARK_TEMPLATE(BM_LiveFramePath, LanFrameDevice)
    ->Arg(1024)
    ->Arg(200 * 1024)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// The same through the scripted test device, whose streams per channel go
// through its script's lock on both threads: the figures before the LAN
// device's own path was measured are of this form.
BENCHMARK_TEMPLATE(BM_LiveFramePath, StubDevice)
    ->Arg(1024)
    ->Arg(200 * 1024)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The queue alone: one push and one pop on one thread.
void BM_QueuePushPop(benchmark::State& state) {
    AVPacketQueue queue(150);
    AVPacket* packet = wyvav_packet_alloc();
    for (auto _ : state) {
        queue.push(packet);
        AVPacket* out = nullptr;
        queue.pop(out, 0);
        benchmark::DoNotOptimize(out);
    }
    wyvav_packet_free(&packet);
    state.SetItemsProcessed(state.iterations());
    state.counters["peak_MiB"] = ostrel::bench::peakRssMiB();
}
BENCHMARK(BM_QueuePushPop);

}  // namespace

BENCHMARK_MAIN();
