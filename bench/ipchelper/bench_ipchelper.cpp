// The device tables under the client's load: 64 added devices; one thread
// doing the connect cycle's work (look-ups, row build and compare), 32
// threads doing command look-ups and flag changes, and a GUI-like thread
// doing the status pass. The GUI-like thread's look-up latency shows how
// long the table lock is held by the others. The one-thread run is the
// baseline: the same status pass with nobody else on the tables.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "app/appdata.h"
#include "caller_latency.h"
#include "core_facade/wyvnetdevice.h"
#include "db/userdbv2.h"
#include "ipc/ipchelper.h"
#include "scripted_device/scripteddevice.h"

namespace {

constexpr int kDevices = 64;
constexpr int kCommandThreads = 32;
constexpr int kStatusPasses = 400;

QString serialOf(int i) { return QStringLiteral("BENCH-%1").arg(i); }

struct Tables {
    Tables() {
        static int argc = 1;
        static char name[] = "bench_ipchelper";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        UserDBV2::Instance()->open(dir.filePath(QStringLiteral("user_bench.db")));
        AppData::LoginMethod = 0;
        IPCHelper::getDbDevices();
        for (int i = 0; i < kDevices; ++i) {
            QSharedPointer<DeviceAbstract> device(new ScriptedDevice(1, 2));
            WyvDevSrchUserData record = device->getUserData();
            const QByteArray sn = serialOf(i).toLatin1();
            std::memcpy(record.serialNo, sn.constData(), size_t(sn.size()));
            const QByteArray ip = QStringLiteral("10.0.0.%1").arg(i + 1).toLatin1();
            std::memcpy(record.address, ip.constData(), size_t(ip.size()));
            device->setUserData(record);
            auto dev = QSharedPointer<WyvNetDevice>::create(device);
            dev->setAlias(QStringLiteral("Cam %1").arg(i));
            IPCHelper::insertDeviceToHash(DEV_LIST_ADDED, dev);
            IPCHelper::addDeviceToDb(dev);
        }
    }
    QTemporaryDir dir;
};

Tables& tables() {
    static Tables t;
    return t;
}

// The GUI thread's status pass: per added device its handle, flags and the
// stored statuses.
void statusPass(std::vector<double>& us) {
    for (int i = 0; i < kDevices; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const QString sn = serialOf(i);
        auto dev = IPCHelper::getAddedDevice(sn);
        benchmark::DoNotOptimize(dev);
        benchmark::DoNotOptimize(IPCHelper::getDeviceFlags(sn));
        benchmark::DoNotOptimize(IPCHelper::getDeviceConnectStatus(sn));
        benchmark::DoNotOptimize(IPCHelper::getDeviceChannelStatus(sn));
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
}

void BM_StatusPassAlone(benchmark::State& state) {
    tables();
    for (auto _ : state) {
        std::vector<double> us;
        const auto start = std::chrono::steady_clock::now();
        for (int pass = 0; pass < kStatusPasses; ++pass) statusPass(us);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ostrel::bench::ReportLatencies(state, us, seconds);
    }
}

void BM_StatusPassUnderLoad(benchmark::State& state) {
    tables();
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::atomic<long> operations{0};
        std::vector<std::thread> others;
        // The connect cycle: every device looked up, its row built and
        // compared with the cache, its status sampled.
        others.emplace_back([&] {
            while (!stop.load()) {
                for (const auto& dev : IPCHelper::getAllDevices()) {
                    const QString sn = dev->serialNumber();
                    IPCHelper::updateDeviceInfoInDb(dev);
                    IPCHelper::setDeviceConnectStatus(sn, dev->getConnectStatus());
                    IPCHelper::setDeviceChannelStatus(sn, IPCHelper::getDevChannelsConnectStatus(dev));
                    ++operations;
                }
            }
        });
        for (int c = 0; c < kCommandThreads; ++c) {
            others.emplace_back([&, c] {
                int i = c;
                while (!stop.load()) {
                    const QString sn = serialOf(i % kDevices);
                    benchmark::DoNotOptimize(IPCHelper::getAddedDevice(sn));
                    IPCHelper::setDeviceFlags(sn, DEV_FLAG_PREVIEW);
                    IPCHelper::clearDeviceFlags(sn, DEV_FLAG_PREVIEW);
                    operations += 3;
                    ++i;
                }
            });
        }
        std::vector<double> us;
        const auto start = std::chrono::steady_clock::now();
        for (int pass = 0; pass < kStatusPasses; ++pass) statusPass(us);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        stop = true;
        for (auto& t : others) t.join();
        ostrel::bench::ReportLatencies(state, us, seconds);
        state.counters["other_ops_per_s"] = double(operations.load()) / seconds;
    }
}

}  // namespace

BENCHMARK(BM_StatusPassAlone)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StatusPassUnderLoad)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
