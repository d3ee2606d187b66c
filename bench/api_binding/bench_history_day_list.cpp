// A full history-day page (50 recording files and 50 spans, 64-bit ids and
// 17-digit times) in the API's JSON form, written and read, beside
// protobuf's own wire encode and decode of the same page.
#include <benchmark/benchmark.h>

#include "ConnHistoryDayList.pb.h"
#include "codec_runs.h"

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

void BM_HistoryDayListJsonEncode(benchmark::State& state) { apibench::JsonEncode(state, fullDay()); }
void BM_HistoryDayListJsonDecode(benchmark::State& state) { apibench::JsonDecode(state, fullDay()); }
// Baseline: protobuf's binary encode and decode of the same page.
void BM_HistoryDayListWireEncode(benchmark::State& state) { apibench::WireEncode(state, fullDay()); }
void BM_HistoryDayListWireDecode(benchmark::State& state) { apibench::WireDecode(state, fullDay()); }

}  // namespace

BENCHMARK(BM_HistoryDayListJsonEncode);
BENCHMARK(BM_HistoryDayListJsonDecode);
BENCHMARK(BM_HistoryDayListWireEncode);
BENCHMARK(BM_HistoryDayListWireDecode);
