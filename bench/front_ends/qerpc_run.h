// The qerpc side of the front-end benchmarks: a runner on a free loopback
// port with the commands a registrar puts on it, clients connected to it,
// and rounds of calls in which each client waits for every answer.
#pragma once

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_key.h"
#include "caller_latency.h"
#include "micro/rpcmultiserv/multiserv.h"
#include "peer_client.h"
#include "support/free_port.h"

namespace ostrel::bench {

struct QerpcRun {
    std::unique_ptr<pellwin::rpcmultiserv::MultiServ> ms;
    std::vector<std::unique_ptr<qerpc_peer::PeerClient>> clients;

    // False, with the benchmark skipped, when the runner or a client failed.
    bool Start(benchmark::State& state, int conns, std::function<void(pellwin::qerpc::Service&)> registrar,
               std::shared_ptr<pellwin::qerpc::RpcProf> prof = nullptr) {
        const uint16_t port = pellwin::testsupport::FreePort();
        pellwin::svc::LisConf lis;
        lis.Uri = "tcp://127.0.0.1:" + std::to_string(port);
        ms = pellwin::rpcmultiserv::NewMultiServ({lis}, {}, {});
        ms->SetQerpcService(std::make_shared<pellwin::qerpc::Service>());
        ms->SetQErpcServiceRegister(std::move(registrar));
        if (prof) ms->SetRpcProf(std::move(prof));
        auto st = ms->Start();
        if (!st) {
            state.SkipWithError(st.error().text().c_str());
            return false;
        }
        for (int c = 0; c < conns; ++c) {
            clients.push_back(std::make_unique<qerpc_peer::PeerClient>());
            std::string error;
            if (!clients.back()->Connect("tcp", port, {}, error)) {
                state.SkipWithError(error.c_str());
                return false;
            }
        }
        return true;
    }

    // Each iteration: `calls` requests of `cmdId` spread over the clients,
    // then the latencies reported.
    void Measure(benchmark::State& state, uint64_t cmdId, const pellwin::Bytes& payload, int calls) {
        const pellwin::Bytes& key = QerpcRunKey();
        const int conns = static_cast<int>(clients.size());
        std::vector<double> us;
        double secs = 0;
        // After the first missing answer the row has failed: the remaining
        // calls are not made, each would wait out the time-out.
        std::atomic<bool> failed{false};
        for (auto _ : state) {
            secs += RunCallers(conns, calls / conns + 50, us, [&](int c, int i) {
                if (failed.load()) return;
                auto& pc = *clients[static_cast<size_t>(c)];
                pc.SendCmd({cmdId, static_cast<uint64_t>(i + 1), payload}, key);
                if (pc.ReadFrame(std::chrono::seconds(5)).empty() && !failed.exchange(true))
                    state.SkipWithError("no answer");
            });
        }
        clients.clear();
        state.SetItemsProcessed(static_cast<int64_t>(us.size()));
        ReportLatencies(state, us, secs);
    }
};

}  // namespace ostrel::bench
