// The qerpc side of the front-end benchmarks: a runner on a free loopback
// port with the commands a registrar puts on it, clients connected to it,
// and rounds of calls in which each client waits for every answer.
#pragma once

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
    std::vector<int> idle;  // silent sockets held open beside the clients

    ~QerpcRun() {
        for (int fd : idle) ::close(fd);
    }

    // Opens `n` sockets to the runner that send nothing; false, with the
    // benchmark skipped, when one could not connect.
    bool HoldIdle(benchmark::State& state, uint16_t port, int n) {
        for (int i = 0; i < n; ++i) {
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(port);
            if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                if (fd >= 0) ::close(fd);
                state.SkipWithError("idle socket: connect failed");
                return false;
            }
            idle.push_back(fd);
        }
        return true;
    }

    // False, with the benchmark skipped, when the runner or a client failed.
    // With `idleConns`, each client first makes one call (a caller, which
    // the listener's budget keeps), then that many silent sockets open.
    bool Start(benchmark::State& state, int conns, std::function<void(pellwin::qerpc::Service&)> registrar,
               std::shared_ptr<pellwin::qerpc::RpcProf> prof = nullptr, int idleConns = 0,
               uint64_t warmCmd = 0, const pellwin::Bytes& warmPayload = {}) {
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
        if (idleConns == 0) return true;
        for (auto& c : clients) {
            c->SendCmd({warmCmd, 1, warmPayload}, QerpcRunKey());
            if (c->ReadFrame(std::chrono::seconds(5)).empty()) {
                state.SkipWithError("no answer to the first call");
                return false;
            }
        }
        return HoldIdle(state, port, idleConns);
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
