// A record download through libdrevik, the LAN front end and the Drevik
// device to a reader of vodReadDLFrame: a 60 s recording on the fake camera
// (H.264-shaped frames of 2 Mbit/s at 25 fps, a 40 KB key frame every 25,
// and G.711 audio), sent as fast as the link takes it. Prints frames/s, MB/s,
// frames lost on the way, the process CPU, a memcpy of the same bytes as the
// in-run baseline (MB/s) and the peak memory.
#include <benchmark/benchmark.h>

#include <QSharedPointer>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "core_base/wyvavpacket.h"
#include "core_lan/drevikdeviceimpl.h"
#include "core_lan/wyvlannetsdkimpl.h"
#include "benchruntime.h"
#include "fake_drevik_camera/camera.h"
#include "copy_baseline.h"
#include "peak_memory.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSeconds = 60;
constexpr int kFps = 25;
// (40000 + 24 x 8750) bytes a second of 25 frames: 2 Mbit/s.
constexpr size_t kKeyBytes = 40000;
constexpr size_t kOtherBytes = 8750;

void BM_DeviceRecordDownload(benchmark::State& state) {
    if (startBenchFrontEnd() != Success) {
        state.SkipWithError("libdrevik did not start");
        return;
    }
    const int64_t begin = fake_drevik::localSeconds(2024, 5, 5, 10);
    fake_drevik::Camera camera;
    fake_drevik::Recording recording = fake_drevik::recording(begin, begin + kSeconds);
    recording.media.video = nullptr;  // frames of the bit rate, not of the test picture
    recording.media.synthetic = {kKeyBytes, kOtherBytes, kFps};
    recording.media.fps = kFps;
    camera.recordings().add(0, recording);

    QSharedPointer<DrevikDeviceImpl> device(new DrevikDeviceImpl(1, 2, benchRuntime().lanContext()));
    device->setParam("127.0.0.1", camera.port());
    device->setUserName("admin");
    device->setPassword("Bench-Pass-1");
    WyvDevSrchUserData record;
    record.netProtocolSet = 0x80;
    record.mirvpVersion = 0x20002;
    device->setUserData(record);
    const auto key = reinterpret_cast<quintptr>(static_cast<DeviceAbstract*>(device.data()));
    benchSdk().registerDevice(key, device);
    if (device->connect(3, 20) != Success) {
        state.SkipWithError("connect failed");
        benchSdk().release();
        return;
    }

    for (auto _ : state) {
        const size_t sentBefore = camera.sentFrameCount();
        const double cpuBefore = ostrel::bench::cpuSeconds();
        const auto start = Clock::now();
        unsigned id = 0;
        const VodDownloadPara span{QDateTime::fromSecsSinceEpoch(begin),
                                   QDateTime::fromSecsSinceEpoch(begin + kSeconds)};
        if (device->vodDownloadStart(0, span, id) != Success) {
            state.SkipWithError("download start refused");
            break;
        }
        int64_t frames = 0, bytes = 0;
        bool ended = false;
        while (!ended) {
            AVPacket* packet = nullptr;
            if (device->vodReadDLFrame(0, packet, 5000) != Success) break;  // lost its end: counted below
            if (!packet) continue;
            uint32_t length = 0;
            std::memcpy(&length, packet->data + 8, sizeof length);
            ended = length == 0;
            frames += ended ? 0 : 1;
            bytes += length;
            wyvav_packet_free(&packet);
        }
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = ostrel::bench::cpuSeconds() - cpuBefore;
        device->vodDownloadStop(0, id);
        // Sent media frames of this download: all but its description and end.
        const int64_t sent = static_cast<int64_t>(camera.sentFrameCount() - sentBefore) - 2;

        state.SetIterationTime(wall);
        state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames) / wall);
        state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6 / wall);
        state.counters["media_s/s"] = benchmark::Counter(kSeconds / wall);
        state.counters["lost"] = benchmark::Counter(static_cast<double>(sent - frames));
        state.counters["ended"] = benchmark::Counter(ended ? 1 : 0);
        state.counters["cpu_pct"] = benchmark::Counter(100.0 * cpu / wall);
        const size_t frameBytes = frames > 0 ? static_cast<size_t>(bytes / frames) : kOtherBytes;
        state.counters["memcpy_MB/s"] = benchmark::Counter(ostrel::bench::memcpyMBps(bytes, frameBytes));
    }
    reportPeakMemory(state);
    device->disconnect();
    benchSdk().unregisterDevice(key);
    benchSdk().release();
}
BENCHMARK(BM_DeviceRecordDownload)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
