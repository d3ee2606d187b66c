// AVPacketQueue with one producer and one consumer thread, and the one copy
// of a frame into a new packet (1 KiB and 200 KiB) beside a plain memcpy of
// the same size. Each figure carries the process's peak memory.
#include <benchmark/benchmark.h>

#include <cstring>
#include <thread>
#include <vector>

#include "core_base/avpacketqueue.h"
#include "core_base/wyvavpacket.h"
#include "core_base/wyvframeheader.h"
#include "peak_memory.h"

namespace {

void peakMemory(benchmark::State& state) { state.counters["peak_MiB"] = ostrel::bench::peakRssMiB(); }

// Packets travel as pointers; the queue never touches their data, so the
// figure is the queue's own cost per packet.
void BM_QueueProducerConsumer(benchmark::State& state) {
    constexpr int kBatch = 20000;
    AVPacketQueue queue(150);
    std::vector<AVPacket*> pool(kBatch);
    for (auto& p : pool) p = wyvav_packet_alloc();
    for (auto _ : state) {
        std::thread producer([&] {
            for (AVPacket* p : pool)
                while (queue.push(p) == -3) std::this_thread::yield();
        });
        for (int i = 0; i < kBatch; ++i) {
            AVPacket* p = nullptr;
            if (queue.pop(p, 1000) != 0) state.SkipWithError("lost packet");
            benchmark::DoNotOptimize(p);
        }
        producer.join();
    }
    for (auto& p : pool) wyvav_packet_free(&p);
    state.SetItemsProcessed(state.iterations() * kBatch);
    peakMemory(state);
}
BENCHMARK(BM_QueueProducerConsumer)->UseRealTime()->Unit(benchmark::kMillisecond);

// The frame writer's work per frame: packet alloc, buffer of n + 56, header
// and the one copy, then the reader's free.
void BM_PacketAllocCopy(benchmark::State& state) {
    const auto n = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> frame(n, 0x5a);
    WyvVideoFrame f;
    f.data = frame.data();
    f.length = n;
    for (auto _ : state) {
        AVPacket* p = wyvav_packet_alloc();
        if (!p || wyvav_new_packet(p, static_cast<int>(n) + WyvFramePacketOverhead) != 0) {
            state.SkipWithError("alloc failed");
            break;
        }
        wyvWriteFramePacket(p->data, wyvVideoFrameHeader(f), f.data);
        benchmark::DoNotOptimize(p->data);
        wyvav_packet_free(&p);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
    state.SetItemsProcessed(state.iterations());
    peakMemory(state);
}
BENCHMARK(BM_PacketAllocCopy)->Arg(1024)->Arg(200 * 1024);

// Baseline: a plain memcpy of the same frame into a buffer kept between copies.
void BM_MemcpyBaseline(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> frame(n, 0x5a);
    std::vector<uint8_t> target(n);
    for (auto _ : state) {
        std::memcpy(target.data(), frame.data(), n);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
    state.SetItemsProcessed(state.iterations());
    peakMemory(state);
}
BENCHMARK(BM_MemcpyBaseline)->Arg(1024)->Arg(200 * 1024);

}  // namespace

BENCHMARK_MAIN();
