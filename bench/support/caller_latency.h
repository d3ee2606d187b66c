#pragma once
// Latency figures of many callers at once: each caller's call times in µs,
// reported as p50/p99, calls per second and peak memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "peak_memory.h"

namespace ostrel::bench {

inline void ReportLatencies(benchmark::State& state, std::vector<double>& us, double seconds) {
    std::sort(us.begin(), us.end());
    if (!us.empty()) {
        state.counters["p50_us"] = us[us.size() / 2];
        state.counters["p99_us"] = us[us.size() * 99 / 100];
    }
    state.counters["qps"] = static_cast<double>(us.size()) / seconds;
    state.counters["peak_rss_MiB"] = peakRssMiB();
}

// Runs `callers` threads, each `each` times calling `one`; latencies in µs
// appended to `us`, the wall time in seconds returned.
template <typename Fn>
double RunCallers(int callers, int each, std::vector<double>& us, Fn one) {
    std::vector<std::vector<double>> per(static_cast<size_t>(callers));
    auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> ts;
    for (int c = 0; c < callers; ++c) {
        ts.emplace_back([&, c] {
            for (int i = 0; i < each; ++i) {
                auto s = std::chrono::steady_clock::now();
                one(c, i);
                per[static_cast<size_t>(c)].push_back(
                    std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - s).count());
            }
        });
    }
    for (auto& t : ts) t.join();
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    for (auto& p : per) us.insert(us.end(), p.begin(), p.end());
    return secs;
}

}  // namespace ostrel::bench
