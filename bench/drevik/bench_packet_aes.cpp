// packet_aes_encrypt of 128-byte frame heads and 16 KB messages, beside
// OpenSSL's AES-128-CBC of the same bytes. The counter vs_openssl is the
// packet cipher's speed as a share of OpenSSL's, both timed in the same run
// (the library's own block cipher, before it moved onto EVP, stood at 0.06
// on 16 KB).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "peak_memory.h"
#include "system/platform_system.h"
#include "utility/packet_aes.h"

namespace {

using Clock = std::chrono::steady_clock;

double nsPerCall(Clock::time_point start, int64_t calls) {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count()) /
           static_cast<double>(std::max<int64_t>(calls, 1));
}

// OpenSSL's AES-128-CBC of `len` bytes, one context set up per call as the
// packet cipher does: nanoseconds per call over `calls` calls.
double openSslNsPerEncrypt(int len, int64_t calls) {
    std::vector<uint8_t> data(static_cast<size_t>(len), 0x5a), out(static_cast<size_t>(len) + 16);
    const uint8_t key[16] = {9}, iv[16] = {1, 2, 3};
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const Clock::time_point start = Clock::now();
    for (int64_t i = 0; i < calls; ++i) {
        int n = 0;
        EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, iv);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_EncryptUpdate(ctx, out.data(), &n, data.data(), len);
        benchmark::DoNotOptimize(out.data());
    }
    const double ns = nsPerCall(start, calls);
    EVP_CIPHER_CTX_free(ctx);
    return ns;
}

void BM_PacketAesEncrypt(benchmark::State& state) {
    const uint32_t len = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> data(len, 0x5a);
    uint8_t iv[16] = {1, 2, 3};
    packet_aes_ctx* ctx = packet_aes_create(iv);
    if (!ctx) {
        state.SkipWithError("no packet context (packet key setting)");
        return;
    }
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        uint32_t outLen = 0;
        uint8_t* out = packet_aes_encrypt(ctx, data.data(), len, &outLen);
        benchmark::DoNotOptimize(out);
        ssystem_free(out);
    }
    const double ownNs = nsPerCall(start, state.iterations());
    packet_aes_free(ctx);
    state.counters["vs_openssl"] =
        openSslNsPerEncrypt(static_cast<int>(len), std::min<int64_t>(state.iterations(), 200000)) / ownNs;
    state.SetBytesProcessed(state.iterations() * len);
    reportPeakMemory(state);
}

void BM_OpenSslAes128Cbc(benchmark::State& state) {
    const int len = static_cast<int>(state.range(0));
    std::vector<uint8_t> data(static_cast<size_t>(len), 0x5a), out(static_cast<size_t>(len) + 16);
    uint8_t key[16] = {9}, iv[16] = {1, 2, 3};
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        int n = 0;
        EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, iv);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_EncryptUpdate(ctx, out.data(), &n, data.data(), len);
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(state.iterations() * len);
    reportPeakMemory(state);
}

}  // namespace

BENCHMARK(BM_OpenSslAes128Cbc)->Arg(128)->Arg(16 << 10);
BENCHMARK(BM_PacketAesEncrypt)->Arg(128)->Arg(16 << 10);

BENCHMARK_MAIN();
