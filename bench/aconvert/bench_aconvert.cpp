// The audio-conversion client's round trip against the fake service, with 1
// and 32 devices converting at once (p50 and p99 per call), beside a bare
// ping-pong of the same bytes over a socket pair; and the counted cache's
// Set/Get/Remove from 16 threads beside the bounded pellwin::Cache.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "baselib/cache/cache.h"
#include "common/aconvert/aconvert.h"
#include "common/mcache/cache.h"
#include "fake_aconvert.h"
#include "peak_memory.h"

using namespace pellwin;

namespace {

using Clock = std::chrono::steady_clock;

// 20 ms of 8 kHz G.711-sized audio.
const Bytes kAudio(160, 0x5A);

void reportLatencies(benchmark::State& state, std::vector<double>& us) {
    if (us.empty()) return;
    std::sort(us.begin(), us.end());
    state.counters["p50_us"] = benchmark::Counter(us[us.size() / 2], benchmark::Counter::kAvgThreads);
    state.counters["p99_us"] = benchmark::Counter(us[us.size() * 99 / 100], benchmark::Counter::kAvgThreads);
    state.counters["peak_rss_MiB"] = benchmark::Counter(ostrel::bench::peakRssMiB(), benchmark::Counter::kAvgThreads);
}

struct Service {
    fakeaconvert::FakeAconvert fake{std::chrono::seconds(600)};
    std::unique_ptr<aconvert::AudioConvert> client;
    std::vector<std::string> devices;
    Service() {
        auto quiet = logs::NewLog("console", 0, 0, 0, false);
        quiet->SetLevel(logs::Level::Error);
        client = aconvert::AudioConvert::NewAConvert(fake.Path(), quiet);
        for (int d = 0; d < 32; ++d) {
            devices.push_back("bench-dev" + std::to_string(d));
            (void)client->CreateFD(devices.back(), aconvert::kDevToClient121, 8000, 16000, 1);
        }
    }
};

Service& service() {
    static Service s;
    return s;
}

void BM_AConvertRoundTrip(benchmark::State& state) {
    Service& s = service();
    const std::string& did = s.devices[static_cast<size_t>(state.thread_index()) % s.devices.size()];
    std::vector<double> us;
    for (auto _ : state) {
        auto t0 = Clock::now();
        auto out = s.client->AConvert(did, aconvert::kDevToClient121, kAudio);
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        if (!out.ok()) state.SkipWithError(out.error().text().c_str());
    }
    reportLatencies(state, us);
}
BENCHMARK(BM_AConvertRoundTrip)->Threads(1)->Threads(32)->UseRealTime();

// Baseline: the request's and the answer's bytes bounced over a socket pair
// by an echo thread.
void BM_SocketPairPingPong(benchmark::State& state) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
        state.SkipWithError("socketpair");
        return;
    }
    const size_t n = kAudio.size() + 30;
    std::thread echo([&] {
        std::vector<uint8_t> buf(n);
        for (;;) {
            size_t got = 0;
            while (got < n) {
                ssize_t k = read(fds[1], buf.data() + got, n - got);
                if (k <= 0) return;
                got += static_cast<size_t>(k);
            }
            if (write(fds[1], buf.data(), n) != static_cast<ssize_t>(n)) return;
        }
    });
    std::vector<uint8_t> msg(n, 0x5A), back(n);
    std::vector<double> us;
    for (auto _ : state) {
        auto t0 = Clock::now();
        if (write(fds[0], msg.data(), n) != static_cast<ssize_t>(n)) break;
        size_t got = 0;
        while (got < n) {
            ssize_t k = read(fds[0], back.data() + got, n - got);
            if (k <= 0) break;
            got += static_cast<size_t>(k);
        }
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    shutdown(fds[0], SHUT_RDWR);
    echo.join();
    close(fds[0]);
    close(fds[1]);
    reportLatencies(state, us);
}
BENCHMARK(BM_SocketPairPingPong)->UseRealTime();

// Random Set/Get/Remove over 256 keys.
template <typename Op>
void mixedOps(benchmark::State& state, Op op) {
    std::mt19937 rng(static_cast<unsigned>(state.thread_index()) + 1u);
    std::vector<std::string> keys;
    for (int i = 0; i < 256; ++i) keys.push_back("sess-" + std::to_string(i));
    for (auto _ : state) {
        unsigned r = rng();
        op(keys[r % keys.size()], r >> 8 & 3);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["peak_rss_MiB"] = benchmark::Counter(ostrel::bench::peakRssMiB(), benchmark::Counter::kAvgThreads);
}

void BM_McacheMixed(benchmark::State& state) {
    static mcache::Cache<int64_t> cache;
    mixedOps(state, [](const std::string& k, unsigned which) {
        if (which == 0) (void)cache.Set(k, 1);
        else if (which == 1) cache.Remove(k);
        else benchmark::DoNotOptimize(cache.Get(k));
    });
}
BENCHMARK(BM_McacheMixed)->Threads(16)->UseRealTime();

void BM_PellwinCacheMixed(benchmark::State& state) {
    static pellwin::Cache<int64_t> cache(0);
    mixedOps(state, [](const std::string& k, unsigned which) {
        if (which == 0) (void)cache.Set(k, 1);
        else if (which == 1) cache.Del(k);
        else benchmark::DoNotOptimize(cache.Get(k));
    });
}
BENCHMARK(BM_PellwinCacheMixed)->Threads(16)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
