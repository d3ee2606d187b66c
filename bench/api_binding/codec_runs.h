// The four codec runs of one record: the API's JSON form written and read,
// and, as the in-run baseline, protobuf's own wire encode and decode.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "peak_memory.h"
#include "pbjson/decode.h"
#include "pbjson/encode.h"

namespace apibench {

template <typename T>
void JsonEncode(benchmark::State& state, const T& record) {
    size_t bytes = 0;
    for (auto _ : state) {
        auto j = pellwin::pbjson::ToJson(record);
        if (!j.ok()) std::abort();
        bytes = j.value().size();
        benchmark::DoNotOptimize(j);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    reportPeakMemory(state);
}

template <typename T>
void JsonDecode(benchmark::State& state, const T& record) {
    auto json = pellwin::pbjson::ToJson(record).value();
    T out;
    for (auto _ : state) {
        if (!pellwin::pbjson::FromJson(json, out).ok()) std::abort();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * json.size()));
    reportPeakMemory(state);
}

template <typename T>
void WireEncode(benchmark::State& state, const T& record) {
    std::string out;
    for (auto _ : state) {
        out.clear();
        if (!record.SerializeToString(&out)) std::abort();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
    reportPeakMemory(state);
}

template <typename T>
void WireDecode(benchmark::State& state, const T& record) {
    auto wire = record.SerializeAsString();
    T out;
    for (auto _ : state) {
        if (!out.ParseFromString(wire)) std::abort();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * wire.size()));
    reportPeakMemory(state);
}

}  // namespace apibench
