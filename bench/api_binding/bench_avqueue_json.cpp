// GetAVQueue's answer with a 64 KiB frame in the API's JSON form, written and
// read, beside two baselines of the same run: protobuf's wire encode and
// decode of the same answer, and Base64 of the bare payload, which the JSON
// form is bound to cost at least.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "GetAVQueue.pb.h"
#include "pbjson/base64.h"
#include "pbjson/decode.h"
#include "pbjson/encode.h"
#include "peak_memory.h"

using namespace pellwin;

namespace {

constexpr size_t kPayload = 64 * 1024;

std::string framePayload() {
    std::string p(kPayload, '\0');
    uint32_t x = 2463534242u;  // fixed xorshift: a frame-like, unrepeating byte run
    for (auto& c : p) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return p;
}

GetAVQueue::Resp queuedFrame() {
    GetAVQueue::Resp r;
    r.set_exist(true);
    auto* p = r.mutable_av_packet();
    p->set_did("QRV-000123-ABCDE");
    p->set_iframe(true);
    p->set_av_format(1);
    p->set_av_seq(4711);
    p->set_timestamp_ms(1798367400123ll);
    p->set_file_id(0);
    p->set_payload(framePayload());
    return r;
}

void BM_AVQueueJsonEncode(benchmark::State& state) {
    const auto resp = queuedFrame();
    size_t bytes = 0;
    for (auto _ : state) {
        auto j = pbjson::ToJson(resp);
        if (!j.ok()) std::abort();
        bytes = j.value().size();
        benchmark::DoNotOptimize(j);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPayload));
    state.counters["json_bytes"] = static_cast<double>(bytes);
    reportPeakMemory(state);
}

void BM_AVQueueJsonDecode(benchmark::State& state) {
    const auto json = pbjson::ToJson(queuedFrame()).value();
    GetAVQueue::Resp out;
    for (auto _ : state) {
        if (!pbjson::FromJson(json, out).ok() || out.av_packet().payload().size() != kPayload) std::abort();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPayload));
    reportPeakMemory(state);
}

// Baselines: the wire form of the same answer, and Base64 of the payload alone.
void BM_AVQueueWireEncode(benchmark::State& state) {
    const auto resp = queuedFrame();
    std::string out;
    for (auto _ : state) {
        out.clear();
        if (!resp.SerializeToString(&out)) std::abort();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPayload));
    reportPeakMemory(state);
}

void BM_AVQueueWireDecode(benchmark::State& state) {
    const auto wire = queuedFrame().SerializeAsString();
    GetAVQueue::Resp out;
    for (auto _ : state) {
        if (!out.ParseFromString(wire)) std::abort();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPayload));
    reportPeakMemory(state);
}

void BM_Base64EncodePayload(benchmark::State& state) {
    const auto payload = framePayload();
    for (auto _ : state) {
        auto text = pbjson::Base64Encode(payload);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPayload));
    reportPeakMemory(state);
}

void BM_Base64DecodePayload(benchmark::State& state) {
    const auto text = pbjson::Base64Encode(framePayload());
    for (auto _ : state) {
        auto bytes = pbjson::Base64Decode(text);
        if (!bytes || bytes->size() != kPayload) std::abort();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPayload));
    reportPeakMemory(state);
}

}  // namespace

BENCHMARK(BM_AVQueueJsonEncode);
BENCHMARK(BM_AVQueueJsonDecode);
BENCHMARK(BM_AVQueueWireEncode);
BENCHMARK(BM_AVQueueWireDecode);
BENCHMARK(BM_Base64EncodePayload);
BENCHMARK(BM_Base64DecodePayload);
