#pragma once
// Peak resident memory of the process, reported beside each figure.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

inline void reportPeakMemory(benchmark::State& state) {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_kb"] = benchmark::Counter(static_cast<double>(usage.ru_maxrss));
}
