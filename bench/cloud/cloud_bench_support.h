#pragma once
// What the cloud benchmarks share: agent_port aimed at the fake agent
// through a user-only settings file, the cloud threads started and a bound
// agent session; and timing a request loop with its p50/p99.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <vector>

#include <ostrel/settings.h>

#include "core_cloud/qorv/qorvnetsdk.h"
#include "fake_agent.h"
#include "peak_memory.h"

namespace ostrel::bench {

// False when the session cannot be made; `dir` must outlive the run.
inline bool openAgentSession(fake_agent::FakeAgent& agent, QTemporaryDir& dir) {
    const QString path = dir.filePath("settings.conf");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QString("agent_port = %1\n").arg(agent.port()).toLatin1());
    file.close();
    qputenv("OSTREL_SETTINGS_FILE", path.toLocal8Bit());
    ostrel::settings::reloadGlobal();

    QorvNetSDK* sdk = QorvNetSDK::Instance();
    sdk->start();
    QorvLoginReq req;
    req.md5Pwd = "0123456789abcdef0123456789abcdef";
    req.countryCode = "86";
    sdk->setLoginReq(req);
    QorvLoginRsp rsp;
    rsp.userId = "bench-user";
    sdk->setLoginRsp(rsp);
    sdk->setIotGwUrl("iotgw.example.test");
    sdk->setGlbsUrl("glbs.example.test");
    return sdk->createSession() == 0 && sdk->openWS() == 0 && sdk->bindSession() == 0;
}

inline void reportPeakMiB(benchmark::State& state) { state.counters["peak_MiB"] = peakRssMiB(); }

inline void reportLatencies(benchmark::State& state, std::vector<double>& ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * ms.size()))]; };
    state.counters["p50_ms"] = benchmark::Counter(at(0.50), benchmark::Counter::kAvgThreads);
    state.counters["p99_ms"] = benchmark::Counter(at(0.99), benchmark::Counter::kAvgThreads);
}

// Runs `post` (0 on success) once per iteration, timing each call.
template <class Post>
void runPosts(benchmark::State& state, Post post) {
    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (post() != 0) {
            state.SkipWithError("request failed");
            break;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    state.SetItemsProcessed(state.iterations());
    reportLatencies(state, ms);
    reportPeakMiB(state);
}

}  // namespace ostrel::bench
