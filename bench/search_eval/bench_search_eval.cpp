// The search worker's two kinds of cycle, beside the 5000 ms period that
// runs them:
//   one LAN evaluation: 256 answers of one window merged into the tables
//   with 64 of them added devices (the steady state: every device known,
//   nothing lost), µs per evaluation;
//   one cloud cycle: the account's list of 64 devices read from the fake
//   cloud over HTTPS (the agent session made ready through the fake agent)
//   and merged, ms per cycle.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QThreadPool>

#include <cstring>
#include <string>
#include <vector>

#include "app/appdata.h"
#include "core_base/wyvtickcount.h"
#include "core_facade/wyvnetdevice.h"
#include "cloud_account_world.h"
#include "ipc/ipchelper.h"
#include "ipc/ipcsearchworker.h"

namespace {

constexpr int kAnswers = 256;
constexpr int kAdded = 64;
constexpr int kCloudDevices = 64;
constexpr double kPeriodMs = 5000;

WyvDevSrchUserData answerOf(int i) {
    WyvDevSrchUserData r;
    const std::string sn = "BENCH-" + std::to_string(i);
    const std::string ip = "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
    std::strncpy(r.serialNo, sn.c_str(), sizeof r.serialNo - 1);
    std::strncpy(r.address, ip.c_str(), sizeof r.address - 1);
    r.netProtocolSet = 0x90;
    r.cmdProtocol = ProtoDrevik;
    r.deviceRunTime = static_cast<uint64_t>(i * 37 % 1000);
    r.factoryTestMode = 1;
    return r;
}

void clearTables() {
    for (DevListIndex index : {DEV_LIST_SEARCHED, DEV_LIST_ADDED, DEV_LIST_MANUAL})
        for (const QString& sn : IPCHelper::getDeviceHash(index).keys()) IPCHelper::removeDevice(index, sn);
}

void BM_LanEvaluation256Against64Added(benchmark::State& state) {
    AppData::LoginMethod = 0;
    clearTables();
    for (int i = 0; i < kAdded; ++i) {
        auto dev = QSharedPointer<WyvNetDevice>::create(ProtoDrevik, 1, 2);
        dev->setUserData(answerOf(i * (kAnswers / kAdded)));
        IPCHelper::insertDeviceToHash(DEV_LIST_ADDED, dev);
    }
    IPCSearchWorker worker;
    std::vector<WyvDevSrchUserData> answers;
    for (int i = 0; i < kAnswers; ++i) answers.push_back(answerOf(i));
    const auto evaluate = [&] {
        const quint64 cycle = worker.openAnswerSet();
        const uint64_t now = WyvTickCount::now();
        for (WyvDevSrchUserData& r : answers) {
            r.foundAt = now;
            worker.storeAnswer(r);
        }
        worker.handleSearchResult(cycle, false);
    };
    evaluate();  // the first one creates the devices not added
    for (auto _ : state) evaluate();
    state.counters["period_ms"] = kPeriodMs;
    state.counters["searched"] = IPCHelper::getDevices(DEV_LIST_SEARCHED).size();
    QCoreApplication::processEvents();
    clearTables();
}
BENCHMARK(BM_LanEvaluation256Against64Added)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CloudCycle64(benchmark::State& state) {
    AppData::LoginMethod = 1;
    clearTables();
    IPCSearchWorker worker;
    for (auto _ : state) {
        worker.onCloudSearchTimeout();
        QThreadPool::globalInstance()->waitForDone();
    }
    state.counters["period_ms"] = kPeriodMs;
    state.counters["added"] = IPCHelper::getDevices(DEV_LIST_ADDED).size();
    if (IPCHelper::getDevices(DEV_LIST_ADDED).size() != kCloudDevices) state.SkipWithError("device list failed");
    QCoreApplication::processEvents();
    clearTables();
    AppData::LoginMethod = 0;
}
BENCHMARK(BM_CloudCycle64)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ostrel::bench::CloudAccountWorld world;
    std::vector<fake_cloud::Device> devices;
    for (int i = 0; i < kCloudDevices; ++i) devices.push_back({"QV" + std::to_string(i), "cam", "M1", 2});
    if (!world.start(devices)) return 1;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    world.stop();
    return 0;
}
