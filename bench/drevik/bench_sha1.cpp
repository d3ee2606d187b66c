// SHA-1 throughput beside OpenSSL's.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <vector>

#include "peak_memory.h"
#include "utility/sha1.h"

namespace {

void BM_Sha1(benchmark::State& state) {
    std::vector<uint8_t> data(static_cast<size_t>(state.range(0)), 0xa5);
    uint8_t digest[20];
    for (auto _ : state) {
        sha1_ctx ctx;
        sha1_init(&ctx);
        sha1_update(&ctx, data.data(), data.size());
        sha1_final(&ctx, digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    reportPeakMemory(state);
}

void BM_OpenSslSha1(benchmark::State& state) {
    std::vector<uint8_t> data(static_cast<size_t>(state.range(0)), 0xa5);
    uint8_t digest[20];
    unsigned int len = 0;
    for (auto _ : state) {
        EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha1(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    reportPeakMemory(state);
}

}  // namespace

BENCHMARK(BM_OpenSslSha1)->Arg(64)->Arg(1 << 20);
BENCHMARK(BM_Sha1)->Arg(64)->Arg(1 << 20);

BENCHMARK_MAIN();
