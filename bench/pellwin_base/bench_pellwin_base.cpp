// Base library costs: logger lines to a file (masking on and off, 0 and 4
// fields, below the threshold), worker pool jobs, session table pushes and
// gets from 8 threads on both stores, ring buffer throughput against memcpy.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "baselib/ringbuffer/ringbuffer.h"
#include "logs/qelog.h"
#include "qerpc/sess/sess.h"
#include "qerpc/workerpool.h"

using namespace pellwin;

namespace {

void peakMemory(benchmark::State& state) {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    state.counters["peak_rss_MiB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}

std::string benchDir() {
    static std::string dir = [] {
        char tmpl[] = "/tmp/pellwin-bench-XXXXXX";
        return std::string(::mkdtemp(tmpl));
    }();
    return dir;
}

void BM_LogToFile(benchmark::State& state) {
    bool mask = state.range(0) != 0;
    int fields = static_cast<int>(state.range(1));
    auto log = logs::NewLog(benchDir() + "/bench.log", 100, 2, 0, true);
    log->SetSecLog(mask);
    log->SetLevel(logs::Level::Info);
    for (auto _ : state) {
        if (fields == 0) {
            log->Infof("device %s connected over %s in %d ms", "DEV0001", "relay", 42);
        } else {
            log->Infow("device connected", "did", "DEV0001", "addr", "10.1.2.3:5443", "mode", "relay", "ms", 42);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetLabel(std::string(mask ? "masking on" : "masking off") + ", " + std::to_string(fields) + " fields");
    peakMemory(state);
}
BENCHMARK(BM_LogToFile)->Args({0, 0})->Args({1, 0})->Args({0, 4})->Args({1, 4});

void BM_LogBelowThreshold(benchmark::State& state) {
    auto log = logs::NewLog(benchDir() + "/quiet.log", 100, 2, 0, true);
    log->SetLevel(logs::Level::Warn);
    for (auto _ : state) log->Debugf("dropped %d %s", 1, "text");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_LogBelowThreshold);

// Baseline for the file lines: a plain write(2) of a line of the same size.
void BM_PlainWriteBaseline(benchmark::State& state) {
    std::string path = benchDir() + "/plain.log";
    FILE* f = std::fopen(path.c_str(), "a");
    std::string line(160, 'x');
    line.back() = '\n';
    for (auto _ : state) benchmark::DoNotOptimize(::write(fileno(f), line.data(), line.size()));
    std::fclose(f);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_PlainWriteBaseline);

void BM_WorkerPoolJobs(benchmark::State& state) {
    auto pool = qerpc::NewWorkerPool(10, 1 << 20);
    pool->Start();
    std::atomic<int64_t> done{0};
    int64_t queued = 0;
    for (auto _ : state) {
        while (!pool->AddWoker([&] { done.fetch_add(1, std::memory_order_relaxed); }).ok()) std::this_thread::yield();
        ++queued;
    }
    while (done.load() < queued) std::this_thread::yield();
    state.SetItemsProcessed(queued);
    peakMemory(state);
}
BENCHMARK(BM_WorkerPoolJobs);

void BM_SessionsPushGet(benchmark::State& state) {
    static std::unique_ptr<sess::Sessions<int>> table;
    if (state.thread_index() == 0) {
        table = sess::NewSessions<int>(0);
        table->UseCmap(state.range(0) != 0);
    }
    std::vector<std::string> keys;
    for (int i = 0; i < 256; ++i) keys.push_back("10.0." + std::to_string(state.thread_index()) + "." + std::to_string(i) + ":5443");
    size_t i = 0;
    for (auto _ : state) {
        const std::string& k = keys[i++ & 255];
        (void)table->Push(k, 1);
        benchmark::DoNotOptimize(table->Get(k).ok());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetLabel(state.range(0) ? "sharded store" : "general store");
}
BENCHMARK(BM_SessionsPushGet)->Arg(0)->Arg(1)->Threads(8)->UseRealTime();

void BM_RingBuffer(benchmark::State& state) {
    RingBuffer rb(1 << 20);
    std::vector<uint8_t> in(static_cast<size_t>(state.range(0)), 0x5a), out(in.size());
    for (auto _ : state) {
        rb.Write(in.data(), in.size());
        benchmark::DoNotOptimize(rb.Read(out.data(), out.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RingBuffer)->Arg(4096)->Arg(65536);

void BM_MemcpyBaseline(benchmark::State& state) {
    std::vector<uint8_t> in(static_cast<size_t>(state.range(0)), 0x5a), mid(in.size()), out(in.size());
    for (auto _ : state) {
        std::memcpy(mid.data(), in.data(), in.size());
        std::memcpy(out.data(), mid.data(), mid.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MemcpyBaseline)->Arg(4096)->Arg(65536);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(benchDir());
    return 0;
}
