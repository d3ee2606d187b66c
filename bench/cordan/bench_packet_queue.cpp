// AVPacketQueue with one producer and one consumer thread; the one copy of a
// frame into a new packet (1 KiB and 200 KiB) beside a plain memcpy of the
// same size measured in the same run; and 64 device streams at 25 frames/s,
// read and stalled, against the budget of their queues. Each figure carries
// the process's peak memory; the copies also their page faults per frame.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "core_base/avpacketqueue.h"
#include "core_base/packetbufferpool.h"
#include "core_base/wyvavpacket.h"
#include "core_base/wyvframeheader.h"
#include "peak_memory.h"
#include "support/stubdevice.h"

namespace {

using Clock = std::chrono::steady_clock;

void peakMemory(benchmark::State& state) { state.counters["peak_MiB"] = ostrel::bench::peakRssMiB(); }

long minorFaults() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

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
// and the one copy, then the reader's free; beside it, in the same run, a
// plain memcpy of the same frame into a buffer kept between copies.
void BM_PacketAllocCopy(benchmark::State& state) {
    const auto n = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> frame(n, 0x5a);
    std::vector<uint8_t> target(n + WyvFramePacketOverhead);
    WyvVideoFrame f;
    f.data = frame.data();
    f.length = n;
    double pathSeconds = 0, copySeconds = 0;
    long faults = 0;
    constexpr int kRound = 256;
    for (auto _ : state) {
        const long faultsBefore = minorFaults();
        auto t0 = Clock::now();
        for (int i = 0; i < kRound; ++i) {
            AVPacket* p = wyvav_packet_alloc();
            if (!p || wyvav_new_packet(p, static_cast<int>(n) + WyvFramePacketOverhead) != 0) {
                state.SkipWithError("alloc failed");
                break;
            }
            wyvWriteFramePacket(p->data, wyvVideoFrameHeader(f), f.data);
            benchmark::DoNotOptimize(p->data);
            wyvav_packet_free(&p);
        }
        auto t1 = Clock::now();
        faults += minorFaults() - faultsBefore;
        for (int i = 0; i < kRound; ++i) {
            std::memcpy(target.data() + WyvFrameHeaderSize, frame.data(), n);
            benchmark::DoNotOptimize(target.data());
            benchmark::ClobberMemory();
        }
        auto t2 = Clock::now();
        pathSeconds += std::chrono::duration<double>(t1 - t0).count();
        copySeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double frames = static_cast<double>(state.iterations()) * kRound;
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.SetBytesProcessed(static_cast<int64_t>(frames) * n);
    state.counters["frames_per_s"] = frames / pathSeconds;
    state.counters["GB_per_s"] = frames * n / pathSeconds / 1e9;
    state.counters["memcpy_GB_per_s"] = frames * n / copySeconds / 1e9;
    state.counters["vs_memcpy"] = copySeconds / pathSeconds;
    state.counters["faults_per_frame"] = static_cast<double>(faults) / frames;
    peakMemory(state);
}
BENCHMARK(BM_PacketAllocCopy)->Arg(1024)->Arg(200 * 1024);

// 64 cameras' streams at 25 frames/s (a 100 KiB key frame, then 24 frames of
// 10 KiB), each written by a receive thread through the device's frame entry
// point. Read: a reader per stream takes and frees every packet. Stalled:
// nobody reads, the queues fill to their 150 and the writers drop the rest.
// Either way the memory stays inside the queues' budget (150 packets per
// stream) plus what the packet pool keeps idle (150 per size class).
void BM_SixtyFourStreams(benchmark::State& state) {
    const bool read = state.range(0) != 0;
    constexpr int kStreams = 64;
    constexpr int kFps = 25;
    const int frames = read ? 3 * kFps : 7 * kFps;  // stalled: past the 150 a queue holds
    const std::vector<uint8_t> key(100 * 1024, 0x11), other(10 * 1024, 0x22);

    size_t delivered = 0, queuedAtEnd = 0;
    double peakIdleMiB = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<StubDevice>> devices;
        for (int i = 0; i < kStreams; ++i) devices.push_back(connectedDevice(1, 1));
        std::atomic<bool> writing{true};
        std::atomic<size_t> got{0};
        std::vector<std::thread> threads;
        for (int s = 0; s < kStreams; ++s) {
            threads.emplace_back([&, s] {
                auto next = Clock::now();
                for (int i = 0; i < frames; ++i) {
                    const std::vector<uint8_t>& bytes = i % kFps == 0 ? key : other;
                    WyvVideoFrame f;
                    f.data = bytes.data();
                    f.length = static_cast<uint32_t>(bytes.size());
                    f.frameType = i % kFps == 0 ? 0 : 1;
                    devices[s]->onLiveVideoData(nullptr, 0, 0, &f);
                    next += std::chrono::microseconds(1000000 / kFps);
                    std::this_thread::sleep_until(next);
                }
            });
            if (read)
                threads.emplace_back([&, s] {
                    while (writing.load() || !devices[s]->getLiveAVQueue(0)->isEmpty()) {
                        AVPacket* p = nullptr;
                        if (devices[s]->readLiveFrame(0, 0, p, 50) == Success && p) {
                            ++got;
                            wyvav_packet_free(&p);
                        }
                    }
                });
        }
        for (int s = 0; s < kStreams; ++s) threads[read ? 2 * s : s].join();
        writing = false;
        for (auto& t : threads)
            if (t.joinable()) t.join();
        delivered = got.load();
        queuedAtEnd = 0;
        for (auto& d : devices) queuedAtEnd += static_cast<size_t>(d->getLiveAVQueue(0)->size());
        state.PauseTiming();
        devices.clear();  // the queues free what they hold
        peakIdleMiB = std::max(peakIdleMiB, static_cast<double>(packetpool::idleBytes()) / (1 << 20));
        state.ResumeTiming();
    }
    // Queued packets are 10 KiB frames in the 16 KiB class, key frames in the 128 KiB class.
    const double budgetMiB = kStreams * 150.0 * 128 / 1024;
    state.counters["frames_sent"] = static_cast<double>(kStreams) * frames;
    state.counters["frames_read"] = static_cast<double>(delivered);
    state.counters["queued_at_end"] = static_cast<double>(queuedAtEnd);
    state.counters["queue_budget_MiB"] = budgetMiB;
    state.counters["pool_idle_MiB"] = peakIdleMiB;
    peakMemory(state);
}
BENCHMARK(BM_SixtyFourStreams)->ArgName("read")->Arg(1)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
