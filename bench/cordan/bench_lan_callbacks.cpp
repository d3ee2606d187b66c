// The LAN front end's live-frame callback path with 64 registered devices:
// a library thread calls the Tolvan live-video callback with a device's user
// data (registry look-up, frame conversion, push into the device's queue),
// a reader drains the queue. ns per frame for 1 KiB and 200 KiB frames,
// beside a plain memcpy of the same frames in the same run, and the peak
// memory.
#include <benchmark/benchmark.h>

#include <QSharedPointer>

#include <chrono>
#include <thread>
#include <vector>

#include "core_base/avpacketqueue.h"
#include "core_base/wyvavpacket.h"
#include "core_lan/wyvlannetsdkimpl.h"
#include "benchruntime.h"
#include "copy_baseline.h"
#include "peak_memory.h"
#include "support/stubdevice.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kDevices = 64;

struct Registered {
    QSharedPointer<StubDevice> device;
    void* handle = nullptr;
};

std::vector<Registered>& devices() {
    static std::vector<Registered>* all = [] {
        startBenchFrontEnd();
        auto* list = new std::vector<Registered>;
        for (int i = 0; i < kDevices; ++i) {
            Registered r;
            r.device = QSharedPointer<StubDevice>(connectedDevice(1, 1).release());
            r.handle = reinterpret_cast<void*>(static_cast<uintptr_t>(0x1000 + i));
            r.device->setStreamHandle(0, r.handle);
            benchSdk().registerDevice(
                reinterpret_cast<quintptr>(static_cast<DeviceAbstract*>(r.device.data())), r.device);
            list->push_back(r);
        }
        return list;
    }();
    return *all;
}

void BM_LiveVideoCallback(benchmark::State& state) {
    const auto n = static_cast<uint32_t>(state.range(0));
    constexpr int kBatch = 2000;
    Registered& target = devices()[kDevices / 2];
    AVPacketQueue* queue = target.device->getLiveAVQueue(0);
    std::vector<uint8_t> bytes(n, 0x5a);
    tolv_video_frame_s frame{};
    frame.data = bytes.data();
    frame.len = n;
    frame.width = 1920;
    frame.height = 1080;
    void* user = static_cast<DeviceAbstract*>(target.device.data());

    double baseline = 1e300;
    double pathNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double mbps = ostrel::bench::memcpyMBps(static_cast<int64_t>(n) * kBatch, n);
        if (mbps > 0) baseline = std::min(baseline, n / (mbps * 1e6) * 1e9);
        const auto start = Clock::now();
        state.ResumeTiming();
        std::thread library([&] {
            for (int i = 0; i < kBatch; ++i) {
                while (queue->isFull()) std::this_thread::yield();
                benchSdk().TOLVAN_LIVE_VIDEO_CALLBACK(target.handle, &frame, user);
            }
        });
        for (int got = 0; got < kBatch;) {
            AVPacket* p = nullptr;
            if (target.device->readLiveFrame(0, 0, p, 1000) != Success) {
                state.SkipWithError("frame lost");
                break;
            }
            if (p) {
                benchmark::DoNotOptimize(p->data);
                wyvav_packet_free(&p);
                ++got;
            }
        }
        library.join();
        state.PauseTiming();
        pathNs += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        state.ResumeTiming();
    }
    const double frames = static_cast<double>(state.iterations()) * kBatch;
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.counters["ns_per_frame"] = pathNs / frames;
    state.counters["memcpy_ns_per_frame"] = baseline;
    state.counters["registered"] = kDevices;
    state.counters["peak_MiB"] = ostrel::bench::peakRssMiB();
}
BENCHMARK(BM_LiveVideoCallback)->Arg(1024)->Arg(200 * 1024)->UseRealTime()->Unit(benchmark::kMillisecond);

// The registry look-up alone, among 64 entries.
void BM_RegistryLookup(benchmark::State& state) {
    const Registered& r = devices()[7];
    const auto key = reinterpret_cast<quintptr>(static_cast<DeviceAbstract*>(r.device.data()));
    for (auto _ : state) benchmark::DoNotOptimize(benchSdk().findDevice(key));
    state.counters["peak_MiB"] = ostrel::bench::peakRssMiB();
}
BENCHMARK(BM_RegistryLookup);

}  // namespace
BENCHMARK_MAIN();
