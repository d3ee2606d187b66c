#pragma once
// Peak resident memory of the process, reported beside each figure.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

namespace ostrel::bench {

inline double peakRssKb() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss);
}

inline double peakRssMiB() { return peakRssKb() / 1024.0; }

}  // namespace ostrel::bench

inline void reportPeakMemory(benchmark::State& state) {
    state.counters["peak_rss_kb"] = benchmark::Counter(ostrel::bench::peakRssKb());
}
