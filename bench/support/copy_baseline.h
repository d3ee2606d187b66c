#pragma once
// The in-run baselines of the frame path benchmarks: the process CPU time
// and a plain memcpy of the same bytes in frames of one size.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ostrel::bench {

// User and system CPU seconds of the process so far.
inline double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A memcpy of `bytes` in frames of `frameBytes`, in MB/s.
inline double memcpyMBps(int64_t bytes, size_t frameBytes) {
    frameBytes = std::max<size_t>(frameBytes, 1);
    std::vector<uint8_t> from(frameBytes, 0x5a), to(frameBytes);
    const auto start = std::chrono::steady_clock::now();
    for (int64_t done = 0; done < bytes; done += static_cast<int64_t>(frameBytes)) {
        std::memcpy(to.data(), from.data(), frameBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return seconds > 0 ? static_cast<double>(bytes) / 1e6 / seconds : 0;
}

}  // namespace ostrel::bench
