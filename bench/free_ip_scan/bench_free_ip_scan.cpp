// One /24 scan for free addresses on a veth link whose peer holds 4 or 200
// of the addresses, beside the baseline of the scan's datagrams alone.
// Needs a network namespace of its own (root); says so and ends otherwise.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QList>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "peak_memory.h"
#include "testnet.h"
#include "utils/arpscan.h"

namespace {

constexpr int kProbes = 253;  // a /24 less the PC's own address

std::map<int, std::unique_ptr<testnet::Peer>> g_peers;

int threadCount() {
    std::ifstream status("/proc/self/status");
    std::string key;
    int value = 0;
    while (status >> key) {
        if (key == "Threads:") {
            status >> value;
            return value;
        }
    }
    return 0;
}

// Link "fbs<answering>" 10.<60 + k>.0.254/24 with a peer that holds
// `answering` addresses from .1 up.
std::string linkFor(int answering) {
    const std::string subnet = "10." + std::to_string(60 + answering % 100) + ".0.";
    if (g_peers.count(answering)) return subnet;
    auto peer = std::make_unique<testnet::Peer>();
    const std::string here = "fbs" + std::to_string(answering), there = here + "p";
    testnet::vethPair(here, there, *peer, subnet + "254/24", "");
    peer->sh("for i in $(seq 1 " + std::to_string(answering) + "); do ip addr add " + subnet + "$i/24 dev " + there +
             "; done");
    g_peers[answering] = std::move(peer);
    return subnet;
}

void flushNeighbours() { testnet::sh("ip neigh flush all"); }

using Clock = std::chrono::steady_clock;

// Probes sent per millisecond of the timed part.
void reportSendRate(benchmark::State& state, Clock::duration timed) {
    const double ms = std::chrono::duration<double, std::milli>(timed).count();
    state.counters["sends_per_ms"] = ms > 0 ? kProbes * static_cast<double>(state.iterations()) / ms : 0;
}

void BM_ScanDatagramsOnly(benchmark::State& state) {
    const std::string subnet = linkFor(4);
    Clock::duration timed{};
    for (auto _ : state) {
        state.PauseTiming();
        flushNeighbours();
        state.ResumeTiming();
        const auto start = Clock::now();
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        for (int i = 1; i <= kProbes; ++i) {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(9);
            inet_pton(AF_INET, (subnet + std::to_string(i)).c_str(), &to.sin_addr);
            sendto(fd, "", 0, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
        close(fd);
        timed += Clock::now() - start;
    }
    reportSendRate(state, timed);
    state.counters["threads"] = threadCount();
    reportPeakMemory(state);
}

// Arguments: answering peer addresses, wait after the last send (ms).
void BM_Scan(benchmark::State& state) {
    const int answering = static_cast<int>(state.range(0));
    const std::string subnet = linkFor(answering);
    const QString network = QString::fromStdString(subnet + "254/24");
    int peakThreads = 0;
    int freeFound = 0;
    Clock::duration timed{};
    for (auto _ : state) {
        state.PauseTiming();
        flushNeighbours();
        state.ResumeTiming();
        const auto start = Clock::now();
        QList<unsigned long> out;
        ArpScan::Instance()->getNotUsedIP(network, out, static_cast<unsigned>(state.range(1)));
        timed += Clock::now() - start;
        freeFound = out.size();
        peakThreads = std::max(peakThreads, threadCount());
    }
    reportSendRate(state, timed);
    state.counters["threads"] = peakThreads;
    state.counters["free"] = freeFound;
    reportPeakMemory(state);
}

BENCHMARK(BM_ScanDatagramsOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Scan)->Args({4, 0})->Args({200, 0})->Args({4, 150})->Args({200, 150})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    std::string why;
    if (!testnet::isolate(&why)) {
        std::printf("bench_free_ip_scan: skipped, %s\n", why.c_str());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_peers.clear();
    return 0;
}
