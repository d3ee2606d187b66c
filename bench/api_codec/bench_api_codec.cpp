// Agent API codec on the heaviest common request: WriteAVData.Req with a
// 4 KiB frame, in the binary form (the checked wire path the agent uses)
// and the JSON form (Base64 payload), encoded and decoded, beside
// protobuf's bare serialise and parse of the same message as the baseline.
// Figures: messages/s as items, MB/s as bytes of the encoded form.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "WriteAVData.pb.h"
#include "pbjson/decode.h"
#include "pbjson/encode.h"
#include "pbjson/wire.h"
#include "peak_memory.h"

using namespace pellwin;

namespace {

WriteAVData::Req talkFrame() {
    WriteAVData::Req req;
    req.set_session_id("0b9c2f44-6a51-4d8e-9f3a-2c1d5e7b8a90");
    auto* av = req.mutable_av();
    av->set_did("QRV-000123-ABCDE");
    av->set_av_format(21);
    av->set_av_channel(1);
    av->set_av_seq(4711);
    av->set_timestamp_ms(1700000000000);
    av->set_source(1);
    std::string frame(4096, '\0');
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<char>(i * 131 + 7);
    av->set_payload(frame);
    return req;
}

void count(benchmark::State& state, size_t bytes) {
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    reportPeakMemory(state);
}

void BM_BinaryEncode(benchmark::State& state) {
    const auto req = talkFrame();
    std::string out;
    for (auto _ : state) {
        out.clear();
        if (!pbjson::EncodeWire(req, out).ok()) std::abort();
        benchmark::DoNotOptimize(out);
    }
    count(state, out.size());
}

void BM_BinaryDecode(benchmark::State& state) {
    const auto wire = talkFrame().SerializeAsString();
    const auto* data = reinterpret_cast<const uint8_t*>(wire.data());
    WriteAVData::Req out;
    for (auto _ : state) {
        if (!pbjson::DecodeWire(data, wire.size(), out).ok()) std::abort();
        benchmark::DoNotOptimize(out);
    }
    count(state, wire.size());
}

void BM_JsonEncode(benchmark::State& state) {
    const auto req = talkFrame();
    size_t bytes = 0;
    for (auto _ : state) {
        auto j = pbjson::ToJson(req);
        if (!j.ok()) std::abort();
        bytes = j.value().size();
        benchmark::DoNotOptimize(j);
    }
    count(state, bytes);
}

void BM_JsonDecode(benchmark::State& state) {
    const auto json = pbjson::ToJson(talkFrame()).value();
    WriteAVData::Req out;
    for (auto _ : state) {
        if (!pbjson::FromJson(json, out).ok()) std::abort();
        benchmark::DoNotOptimize(out);
    }
    count(state, json.size());
}

// Baseline: protobuf alone, without the agent's checks.
void BM_BareSerialise(benchmark::State& state) {
    const auto req = talkFrame();
    std::string out;
    for (auto _ : state) {
        out.clear();
        if (!req.SerializeToString(&out)) std::abort();
        benchmark::DoNotOptimize(out);
    }
    count(state, out.size());
}

void BM_BareParse(benchmark::State& state) {
    const auto wire = talkFrame().SerializeAsString();
    WriteAVData::Req out;
    for (auto _ : state) {
        if (!out.ParseFromString(wire)) std::abort();
        benchmark::DoNotOptimize(out);
    }
    count(state, wire.size());
}

}  // namespace

BENCHMARK(BM_BinaryEncode);
BENCHMARK(BM_BinaryDecode);
BENCHMARK(BM_JsonEncode);
BENCHMARK(BM_JsonDecode);
BENCHMARK(BM_BareSerialise);
BENCHMARK(BM_BareParse);
BENCHMARK_MAIN();
