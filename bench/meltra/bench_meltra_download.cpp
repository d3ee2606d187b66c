// Download figures of libmeltra on 1080p H.264 with G.711 sound: a download
// from the scripted device into MP4 files (packets per second, MB per second
// of frame data, the time the download waited for room in the writer's
// queue) beside the same device writer fed the same packets directly in the
// same loop (the baseline), with the process's peak memory.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <cstring>
#include <thread>

#include "bench_figures.h"
#include "bench_stream1080.h"
#include "core_videosave/pvprotosavemp4.h"
#include "core_vod/drevikvoddlthread.h"
#include "peak_memory.h"
#include "support/recordings.h"
#include "support/vodrig.h"

namespace {

using meltra_bench::Clock;
using meltra_bench::seconds;
using meltra_test::AvStream;
using meltra_test::PacketPtr;

using meltra_bench::spec1080;
using meltra_bench::stream1080;
constexpr int kFrames = meltra_bench::kFrames1080;

double frameMegabytes(const AvStream& stream) {
    double bytes = 0;
    for (const PacketPtr& p : stream.packets) {
        WyvFrameHeader h;
        std::memcpy(&h, p->data, sizeof h);
        bytes += h.length;
    }
    return bytes / 1e6;
}

void BM_Download(benchmark::State& state) {
    const AvStream& stream = stream1080();
    if (stream.videoPackets != kFrames) {
        state.SkipWithError("no encoder for the stream");
        return;
    }
    QTemporaryDir dir;
    PvProtoSaveMp4 direct;
    direct.setPara(meltra_test::videoParaOf(spec1080()), meltra_test::audioParaOf(spec1080()));
    direct.setJoin(true);
    VodSdp sdp = meltra_test::vodSdpOf(WyvCodecH264, 1920, 1080, WyvCodecG711A);
    double ours = 0, theirs = 0, waited = 0;
    bool ok = true;
    for (auto _ : state) {
        meltra_test::VodRig rig;
        rig.device->setDownloadSdp(0, sdp);
        DrevikVodDLThread download;
        meltra_test::DownloadSignals events(download);
        download.bindDevice(rig.facade, 0);
        download.setSavePath(dir.filePath("dl"));
        download.setSaveAudio(true);
        download.setReadTimeout(30000);
        const auto t0 = Clock::now();
        download.startDL();
        // The camera's side: every packet as soon as the queue has room.
        for (const PacketPtr& p : stream.packets) {
            while (rig.device->vodQueued(ScriptedDevice::Queue::Download, 0) >= DeviceAbstract::kQueueCapacity)
                std::this_thread::yield();
            rig.device->pushVodRaw(ScriptedDevice::Queue::Download, 0, p.get());
        }
        rig.device->pushVodEnd(ScriptedDevice::Queue::Download, 0);
        ok = events.waitForFinish() && ok;
        download.stopDL();
        const auto t1 = Clock::now();
        direct.open(dir.filePath("direct.mp4"));
        meltra_test::feedAll(direct, stream.packets);
        direct.stop();
        const auto t2 = Clock::now();
        ok = ok && events.seen().finishes == std::vector<bool>{true};
        state.SetIterationTime(seconds(t1 - t0));
        ours += seconds(t1 - t0);
        theirs += seconds(t2 - t1);
        waited += static_cast<double>(download.writerWaitNs()) / 1e9;
    }
    if (!ok) state.SkipWithError("a download did not finish");
    const double iterations = static_cast<double>(state.iterations());
    const double packets = static_cast<double>(stream.packets.size()) * iterations;
    const double megabytes = frameMegabytes(stream) * iterations;
    state.SetItemsProcessed(static_cast<int64_t>(packets));
    state.counters["packets_per_s"] = ours > 0 ? packets / ours : 0;
    state.counters["MB_per_s"] = ours > 0 ? megabytes / ours : 0;
    state.counters["writer_wait_ms"] = iterations > 0 ? 1e3 * waited / iterations : 0;
    state.counters["direct_packets_per_s"] = theirs > 0 ? packets / theirs : 0;
    state.counters["direct_MB_per_s"] = theirs > 0 ? megabytes / theirs : 0;
    state.counters["time_ratio"] = theirs > 0 ? ours / theirs : 0;
    state.counters["peak_MiB"] = ostrel::bench::peakRssMiB();
}
BENCHMARK(BM_Download)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
