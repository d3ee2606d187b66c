// Firmware upload of a 16 MiB generated image from the Drevik device to the
// fake camera on 127.0.0.31, in chunks of 4096 bytes (firmware below
// 1.06.57) and 32768 bytes: MB/s and chunks/s of upgradeFirmware, from the
// start request to programming done (the device's pauses cut to nothing).
// In-run baseline: the same chunks through libdrevik's transfer requests on
// the same kind of session, without the device. Peak memory beside each.
#include <benchmark/benchmark.h>

#include <QSharedPointer>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

#include "core_lan/drevikdeviceimpl.h"
#include "core_lan/wyvlannetsdkimpl.h"
#include "benchruntime.h"
#include "fake_drevik_camera/camera.h"
#include "fake_drevik_camera/generated_keys.h"
#include "peak_memory.h"
#include "support/devicefilegen.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPayloadBytes = 16 * 1024 * 1024;
const char* const kAddress = "127.0.0.31";

// Keys of this run, and the front end started once.
fake_drevik::GeneratedKeys& keys() {
    static fake_drevik::GeneratedKeys k;
    return k;
}

bool frontEndStarted() {
    static const bool started = [] {
        keys();
        return startBenchFrontEnd() == Success;
    }();
    return started;
}

// The image as the client hands it over: generated, then through its check.
const QByteArray& checkedImage() {
    static const QByteArray image = [] {
        const auto& k = keys().deviceFileKey();
        QByteArray i = devicefiles::makeFirmware({}, devicefiles::plainData(kPayloadBytes),
                                                 QByteArray(reinterpret_cast<const char*>(k.data()), 16));
        return DeviceAbstract::checkFirmwareFile(i) == Success ? i : QByteArray();
    }();
    return image;
}

// A device connected to its own fake camera, which takes every upload.
struct Connected {
    std::unique_ptr<fake_drevik::Camera> camera;
    QSharedPointer<DrevikDeviceImpl> device;

    explicit Connected(const char* firmware) : camera(std::make_unique<fake_drevik::Camera>(kAddress)) {
        camera->receiveTransfers();
        device.reset(new DrevikDeviceImpl(1, 2, benchRuntime().lanContext()));
        device->setParam(QString::fromLatin1(kAddress), camera->port());
        device->setUserName("admin");
        device->setPassword("bench-pass");
        WyvDevSrchUserData record;
        record.netProtocolSet = 0x80;
        record.mirvpVersion = 0x20002;
        std::strncpy(record.softwareVersion, firmware, sizeof record.softwareVersion - 1);
        device->setUserData(record);
        DrevikTransferClock clock = DrevikTransferClock::system();
        clock.sleep = [](int) {};
        device->setTransferClock(clock);
        benchSdk().registerDevice(key(), device);
        if (device->connect(3, 20) != Success) device.reset();
    }
    ~Connected() {
        if (device) device->disconnect();
        benchSdk().unregisterDevice(key());
    }
    quintptr key() const { return reinterpret_cast<quintptr>(static_cast<DeviceAbstract*>(device.data())); }
};

const char* firmwareFor(int64_t chunk) { return chunk == 4096 ? "V1.06.56" : "V1.06.57"; }

void report(benchmark::State& state, double seconds, int64_t bytes, int64_t chunks) {
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6 / seconds);
    state.counters["chunks/s"] = benchmark::Counter(static_cast<double>(chunks) / seconds);
    reportPeakMemory(state);
}

// A connected device for the run's chunk size; null, with the reason given
// to the state, when there is none.
std::unique_ptr<Connected> connectedFor(benchmark::State& state) {
    if (!frontEndStarted() || checkedImage().isEmpty()) {
        state.SkipWithError("front end or image not ready");
        return nullptr;
    }
    auto run = std::make_unique<Connected>(firmwareFor(state.range(0)));
    if (!run->device) {
        state.SkipWithError("connect failed");
        return nullptr;
    }
    return run;
}

void BM_DeviceUpgrade(benchmark::State& state) {
    const int64_t chunk = state.range(0);
    const auto run = connectedFor(state);
    if (!run) return;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const WyvRetError rc = run->device->upgradeFirmware(checkedImage(), {}, 0, 1, 0, 0);
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        if (rc != Success || !run->camera->transfer().upload_intact) {
            state.SkipWithError("upgrade failed");
            return;
        }
    }
    const int64_t chunksPerRun = (kPayloadBytes + chunk - 1) / chunk;
    report(state, seconds, kPayloadBytes * state.iterations(), chunksPerRun * state.iterations());
}

// The same chunks through the library alone: start, start of transfer,
// every chunk, end of transfer.
void BM_LibraryUploadBaseline(benchmark::State& state) {
    const int64_t chunk = state.range(0);
    const auto run = connectedFor(state);
    if (!run) return;
    auto* session = static_cast<mirv_session_s*>(run->device->getHandle());
    const auto* image = reinterpret_cast<const uint8_t*>(checkedImage().constData());
    double seconds = 0;
    int64_t chunks = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        bool ok = drevik_ota_start(session, 0, image, 544) == MIRV_RET_SUCCESS &&
                  drevik_ota_start_transfer(session, 0) == MIRV_RET_SUCCESS;
        for (int64_t at = 0; ok && at < kPayloadBytes; at += chunk, ++chunks) {
            const auto n = static_cast<uint32_t>(std::min<int64_t>(chunk, kPayloadBytes - at));
            ok = drevik_ota_transfer_data(session, 0, image + 544 + at, n) == MIRV_RET_SUCCESS;
        }
        ok = ok && drevik_ota_stop_transfer(session, 0) == MIRV_RET_SUCCESS;
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        if (!ok) {
            state.SkipWithError("upload refused");
            return;
        }
    }
    report(state, seconds, kPayloadBytes * state.iterations(), chunks);
}

BENCHMARK(BM_LibraryUploadBaseline)->Arg(4096)->Arg(32768)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeviceUpgrade)->Arg(4096)->Arg(32768)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchSdk().release();
    return 0;
}
