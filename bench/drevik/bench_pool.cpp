// Pool allocate/free against malloc, 64 B to 64 KB, one and four threads.
// The pool is the library's form: one block, one mutex.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "peak_memory.h"
#include "system/memory_pool.h"

namespace {

MemoryPool* sharedPool() {
    static MemoryPool* pool = MemoryPoolInit(64u << 20, 64u << 20);
    return pool;
}

// Each iteration takes and returns a small batch, so chunks split and merge.
constexpr int kBatch = 16;

void BM_PoolAllocFree(benchmark::State& state) {
    const uint64_t size = static_cast<uint64_t>(state.range(0));
    MemoryPool* pool = sharedPool();
    void* held[kBatch];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) held[i] = MemoryPoolAlloc(pool, size);
        for (int i = 0; i < kBatch; ++i) MemoryPoolFree(pool, held[i]);
        benchmark::DoNotOptimize(held);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    reportPeakMemory(state);
}

void BM_MallocFree(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    void* held[kBatch];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) held[i] = std::malloc(size);
        for (int i = 0; i < kBatch; ++i) std::free(held[i]);
        benchmark::DoNotOptimize(held);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    reportPeakMemory(state);
}

}  // namespace

BENCHMARK(BM_MallocFree)->RangeMultiplier(8)->Range(64, 64 << 10)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_PoolAllocFree)->RangeMultiplier(8)->Range(64, 64 << 10)->Threads(1)->Threads(4)->UseRealTime();

BENCHMARK_MAIN();
