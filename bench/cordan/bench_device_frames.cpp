// The live frame path of a device: a receive thread calls onLiveVideoData,
// a reader thread calls readLiveFrame and frees the packet, for 1 KB and
// 200 KB frames; beside it a plain memcpy of the same frames and the bare
// queue push/pop. Figures: time per frame, frames and bytes per second, and
// the process's peak memory.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "core_base/avpacketqueue.h"
#include "core_base/wyvavpacket.h"
#include "peak_memory.h"
#include "support/stubdevice.h"

namespace {

void peakMemory(benchmark::State& state) { state.counters["peak_MiB"] = ostrel::bench::peakRssMiB(); }

void BM_LiveFramePath(benchmark::State& state) {
    const auto n = static_cast<uint32_t>(state.range(0));
    constexpr int kBatch = 2000;
    auto device = connectedDevice(1, 1);
    AVPacketQueue* queue = device->getLiveAVQueue(0);
    std::vector<uint8_t> bytes(n, 0x5a);
    WyvVideoFrame frame;
    frame.data = bytes.data();
    frame.length = n;

    for (auto _ : state) {
        std::thread receiver([&] {
            for (int i = 0; i < kBatch; ++i) {
                // Wait for room instead of dropping, to measure what the path carries.
                while (queue->isFull()) std::this_thread::yield();
                device->onLiveVideoData(nullptr, 0, 0, &frame);
            }
        });
        for (int got = 0; got < kBatch;) {
            AVPacket* p = nullptr;
            const WyvRetError rc = device->readLiveFrame(0, 0, p, 1000);
            if (rc != Success) {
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
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetBytesProcessed(state.iterations() * kBatch * static_cast<int64_t>(n));
    peakMemory(state);
}
BENCHMARK(BM_LiveFramePath)->Arg(1024)->Arg(200 * 1024)->UseRealTime();

// Baseline: the same frames copied with a plain memcpy.
void BM_MemcpyFrames(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> bytes(n, 0x5a);
    std::vector<uint8_t> target(n + WyvFramePacketOverhead);
    for (auto _ : state) {
        std::memcpy(target.data() + WyvFrameHeaderSize, bytes.data(), n);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
    peakMemory(state);
}
BENCHMARK(BM_MemcpyFrames)->Arg(1024)->Arg(200 * 1024);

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
    peakMemory(state);
}
BENCHMARK(BM_QueuePushPop);

}  // namespace

BENCHMARK_MAIN();
