// A full history-day page (50 recording files and 50 spans, 64-bit ids and
// 17-digit times) in the API's JSON form, written and read, beside
// protobuf's own wire encode and decode of the same page.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "ConnHistoryDayList.pb.h"
#include "peak_memory.h"
#include "pbjson/decode.h"
#include "pbjson/encode.h"

using namespace pellwin;

namespace {

ConnHistoryDayList::Resp fullDay() {
    ConnHistoryDayList::Resp r;
    r.set_total(1440);
    for (int i = 0; i < 50; ++i) {
        const int64_t start = 20261227000000000ll + static_cast<int64_t>(i) * 100000;  // one a minute
        auto* h = r.add_historys();
        h->set_start_time(start);
        h->set_length(60);
        h->set_file_id(18446744073709551615ull - static_cast<uint64_t>(i));
        h->set_thum_fid(9007199254740993ull + static_cast<uint64_t>(i));
        h->set_history_type(i % 4);
        auto* s = r.add_history_range();
        s->set_start_time(start);
        s->set_length(60);
        s->set_history_type(i % 4);
    }
    return r;
}

void BM_HistoryDayListJsonEncode(benchmark::State& state) {
    auto page = fullDay();
    size_t bytes = 0;
    for (auto _ : state) {
        auto j = pbjson::ToJson(page);
        if (!j.ok()) std::abort();
        bytes = j.value().size();
        benchmark::DoNotOptimize(j);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    reportPeakMemory(state);
}

void BM_HistoryDayListJsonDecode(benchmark::State& state) {
    auto json = pbjson::ToJson(fullDay()).value();
    ConnHistoryDayList::Resp out;
    for (auto _ : state) {
        if (!pbjson::FromJson(json, out).ok() || out.historys_size() != 50) std::abort();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * json.size()));
    reportPeakMemory(state);
}

// Baseline: protobuf's binary encode and decode of the same page.
void BM_HistoryDayListWireEncode(benchmark::State& state) {
    auto page = fullDay();
    std::string out;
    for (auto _ : state) {
        out.clear();
        if (!page.SerializeToString(&out)) std::abort();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
    reportPeakMemory(state);
}

void BM_HistoryDayListWireDecode(benchmark::State& state) {
    auto wire = fullDay().SerializeAsString();
    ConnHistoryDayList::Resp out;
    for (auto _ : state) {
        if (!out.ParseFromString(wire)) std::abort();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * wire.size()));
    reportPeakMemory(state);
}

}  // namespace

BENCHMARK(BM_HistoryDayListJsonEncode);
BENCHMARK(BM_HistoryDayListJsonDecode);
BENCHMARK(BM_HistoryDayListWireEncode);
BENCHMARK(BM_HistoryDayListWireDecode);
