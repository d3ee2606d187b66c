// Live video from a fake Tolvan camera through libtolvan, the LAN front end
// and the Tolvan device to readers of readLiveFrame: 1 and 16 stream
// connections of one device, 25 fps each, a 100 KB key frame every 25 and
// 10 KB frames otherwise. Prints frames/s, MB/s, drops (frames the camera
// wrote that no reader got), the process CPU, a memcpy of the same bytes as
// the in-run baseline (MB/s) and the peak memory.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QSharedPointer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <memory>
#include <thread>
#include <vector>

#include "core_base/wyvavpacket.h"
#include "core_lan/tolvandeviceimpl.h"
#include "core_lan/wyvlannetsdkimpl.h"
#include "benchruntime.h"
#include "fake_tolvan_camera.h"
#include "ostrel/settings.h"
#include "copy_baseline.h"
#include "peak_memory.h"

namespace {

using ostrel::bench::cpuSeconds;
using ostrel::bench::memcpyMBps;
using Clock = std::chrono::steady_clock;
constexpr auto kWindow = std::chrono::seconds(4);
constexpr int kFps = 25;
constexpr size_t kKeyBytes = 100 * 1024;
constexpr size_t kOtherBytes = 10 * 1024;
const char* const kUser = "admin";
const char* const kPassword = "Bench-Pass-2";

// A port nobody listens on yet: bound to 0, read back, let go.
int freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    int port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0) close(fd);
    return port;
}

// The library dials the port of the setting tolvan_port: a settings file of
// this run names a free one, which the fake camera listens on.
int cameraPort() {
    static const int port = [] {
        const int free = freePort();
        char path[] = "/tmp/ostrel-bench-tolvan-settings-XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0) return 0;
        const std::string content = "tolvan_port = " + std::to_string(free) + "\n";
        const bool written = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
        fchmod(fd, 0600);
        close(fd);
        setenv("OSTREL_SETTINGS_FILE", path, 1);
        ostrel::settings::reloadGlobal();
        unlink(path);
        return written ? free : 0;
    }();
    return port;
}

bool frontEndStarted() {
    static const bool started = [] {
        return startBenchFrontEnd() == Success;
    }();
    return started;
}

// A group of pictures: one key frame, then the others, as Annex B units.
std::vector<fake_tolvan::Bytes> groupOfPictures() {
    std::vector<fake_tolvan::Bytes> frames;
    for (int i = 0; i < kFps; ++i) {
        fake_tolvan::Bytes frame(i == 0 ? kKeyBytes : kOtherBytes, static_cast<uint8_t>(0x20 + i));
        const uint8_t start[] = {0, 0, 0, 1, static_cast<uint8_t>(i == 0 ? 0x65 : 0x41)};
        std::copy(std::begin(start), std::end(start), frame.begin());
        frames.push_back(std::move(frame));
    }
    return frames;
}

template <class Pred>
bool waitUntil(Pred pred, int ms = 10000) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (Clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

struct StreamCount {
    std::atomic<int64_t> frames{0};
    std::atomic<int64_t> bytes{0};
};

void BM_TolvanDeviceLiveStreams(benchmark::State& state) {
    const int streams = static_cast<int>(state.range(0));
    if (cameraPort() == 0 || !frontEndStarted()) {
        state.SkipWithError("libtolvan did not start");
        return;
    }
    fake_tolvan::FakeTolvanCamera::Config config;
    config.port = cameraPort();
    config.user = kUser;
    config.password = kPassword;
    fake_tolvan::FakeTolvanCamera camera(config);
    if (!camera.start()) {
        state.SkipWithError("the fake camera did not start");
        return;
    }
    QSharedPointer<TolvanDeviceImpl> device(new TolvanDeviceImpl(1, streams, benchRuntime().lanContext()));
    device->setParam("127.0.0.1", camera.port());
    device->setUserName(kUser);
    device->setPassword(kPassword);
    WyvDevSrchUserData record;
    record.netProtocolSet = 0x10;
    record.streamNumPerChannel = streams;
    std::strncpy(record.softwareVersion, "V1.06.57", sizeof record.softwareVersion - 1);
    device->setUserData(record);
    const quintptr key = reinterpret_cast<quintptr>(static_cast<DeviceAbstract*>(device.data()));
    benchSdk().registerDevice(key, device);
    bool ready = device->connect(5, 0) == Success &&
                 waitUntil([&] { return device->getConnectStatus() == ConnectSucceed; });
    for (int s = 0; ready && s < streams; ++s)
        ready = device->openStream(0, s, 5000) == Success && waitUntil([&] {
                    return device->getStreamStatus(0, s) == ConnectSucceed && !device->getStreamEnabled(s);
                });
    if (!ready) {
        state.SkipWithError("the device did not connect its streams");
        benchSdk().unregisterDevice(key);
        return;
    }

    std::vector<std::unique_ptr<StreamCount>> counts;
    for (int s = 0; s < streams; ++s) counts.push_back(std::make_unique<StreamCount>());
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::vector<std::thread> readers;
        for (int s = 0; s < streams; ++s)
            readers.emplace_back([&, s] {
                StreamCount& count = *counts[static_cast<size_t>(s)];
                while (!stop.load(std::memory_order_relaxed)) {
                    AVPacket* packet = nullptr;
                    if (device->readLiveFrame(0, s, packet, 100) != Success || !packet) continue;
                    uint32_t length = 0;
                    std::memcpy(&length, packet->data + 8, sizeof length);
                    count.frames.fetch_add(1, std::memory_order_relaxed);
                    count.bytes.fetch_add(length, std::memory_order_relaxed);
                    wyvav_packet_free(&packet);
                }
            });
        for (int s = 0; s < streams; ++s) device->enableMediaTransmit(0, s, true);
        const double cpuBefore = cpuSeconds();
        const auto start = Clock::now();
        camera.startVideoStream(groupOfPictures(), kFps);
        std::this_thread::sleep_for(kWindow);
        camera.stopVideoStream();
        const int64_t sent = camera.streamedFrames();
        auto delivered = [&] {
            int64_t n = 0;
            for (const auto& c : counts) n += c->frames.load();
            return n;
        };
        // Frames still on the way count as delivered.
        waitUntil([&] { return delivered() >= sent; }, 2000);
        stop.store(true);
        for (auto& t : readers) t.join();
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = cpuSeconds() - cpuBefore;
        int64_t bytes = 0;
        for (const auto& c : counts) bytes += c->bytes.load();
        const int64_t got = delivered();
        for (int s = 0; s < streams; ++s) device->enableMediaTransmit(0, s, false);

        state.SetIterationTime(wall);
        const double window = std::chrono::duration<double>(kWindow).count();
        state.counters["frames/s"] = benchmark::Counter(static_cast<double>(got) / window);
        state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6 / window);
        state.counters["drops"] = benchmark::Counter(static_cast<double>(sent - got));
        state.counters["cpu_pct"] = benchmark::Counter(100.0 * cpu / wall);
        const size_t frameBytes = got > 0 ? static_cast<size_t>(bytes / got) : kOtherBytes;
        state.counters["memcpy_MB/s"] = benchmark::Counter(memcpyMBps(bytes, frameBytes));
    }
    reportPeakMemory(state);
    for (int s = 0; s < streams; ++s) device->closeStream(0, s);
    device->disconnect();
    benchSdk().unregisterDevice(key);
}
BENCHMARK(BM_TolvanDeviceLiveStreams)->Arg(1)->Arg(16)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchSdk().release();
    return 0;
}
