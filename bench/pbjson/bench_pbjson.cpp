// The agent's JSON form against protobuf's own wire form: encode and decode
// of a QeiotCmd with ten BaseCmds and of an all-fields command record; the
// wire figures of the same records are the baseline.
#include <benchmark/benchmark.h>

#include "Echo.pb.h"
#include "base/common/common.pb.h"
#include "pbjson/decode.h"
#include "pbjson/encode.h"
#include "pbjson/wire.h"
#include "peak_memory.h"

namespace {

common::QeiotCmd iotCmd() {
    common::QeiotCmd c;
    c.set_t(1);
    c.set_did("did-0123456789");
    c.set_seq(42);
    c.set_timestamp(1700000000000);
    for (int i = 0; i < 10; ++i) {
        auto* b = c.add_cmds();
        b->set_cid(2600 + i);
        for (int k = 0; k < 4; ++k) b->add_pint(1000000 + i * k);
        b->add_pfloat(0.1f * static_cast<float>(i));
        b->add_pstr("text argument <" + std::to_string(i) + ">");
        b->set_pbs(std::string(16, static_cast<char>(i)));
    }
    return c;
}

Echo::Req allFields() {
    Echo::Req r;
    r.set_text("a command record");
    r.set_user_pass("secret");
    r.set_n(123456789012);
    r.mutable_nat()->set_nat_type(3);
    r.mutable_nat()->set_local_ip("192.168.1.20");
    r.set_blob(std::string(64, 'b'));
    for (int i = 0; i < 8; ++i) r.add_list(i);
    r.set_ratio(0.75f);
    for (int i = 0; i < 4; ++i) r.add_spans()->set_end_sec(3600 * i);
    return r;
}

template <typename Msg>
void report(benchmark::State& state, size_t bytes) {
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["peak_rss_MiB"] = ostrel::bench::peakRssMiB();
}

template <typename Msg>
void jsonEncode(benchmark::State& state, const Msg& m) {
    size_t bytes = 0;
    for (auto _ : state) {
        auto j = pellwin::pbjson::ToJson(m);
        bytes = j.value().size();
        benchmark::DoNotOptimize(j);
    }
    report<Msg>(state, bytes);
}

template <typename Msg>
void jsonDecode(benchmark::State& state, const Msg& m) {
    std::string j = pellwin::pbjson::ToJson(m).value();
    for (auto _ : state) {
        Msg out;
        if (!pellwin::pbjson::FromJson(j, out).ok()) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out);
    }
    report<Msg>(state, j.size());
}

template <typename Msg>
void wireEncode(benchmark::State& state, const Msg& m) {
    size_t bytes = 0;
    for (auto _ : state) {
        std::string w;
        if (!pellwin::pbjson::EncodeWire(m, w).ok()) state.SkipWithError("encode failed");
        bytes = w.size();
        benchmark::DoNotOptimize(w);
    }
    report<Msg>(state, bytes);
}

template <typename Msg>
void wireDecode(benchmark::State& state, const Msg& m) {
    std::string w = m.SerializeAsString();
    for (auto _ : state) {
        Msg out;
        if (!pellwin::pbjson::DecodeWire(reinterpret_cast<const uint8_t*>(w.data()), w.size(), out).ok())
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out);
    }
    report<Msg>(state, w.size());
}

void BM_JsonEncodeQeiotCmd(benchmark::State& s) { jsonEncode(s, iotCmd()); }
void BM_JsonDecodeQeiotCmd(benchmark::State& s) { jsonDecode(s, iotCmd()); }
void BM_BaselineWireEncodeQeiotCmd(benchmark::State& s) { wireEncode(s, iotCmd()); }
void BM_BaselineWireDecodeQeiotCmd(benchmark::State& s) { wireDecode(s, iotCmd()); }
void BM_JsonEncodeAllFields(benchmark::State& s) { jsonEncode(s, allFields()); }
void BM_JsonDecodeAllFields(benchmark::State& s) { jsonDecode(s, allFields()); }
void BM_BaselineWireEncodeAllFields(benchmark::State& s) { wireEncode(s, allFields()); }
void BM_BaselineWireDecodeAllFields(benchmark::State& s) { wireDecode(s, allFields()); }

BENCHMARK(BM_JsonEncodeQeiotCmd);
BENCHMARK(BM_JsonDecodeQeiotCmd);
BENCHMARK(BM_BaselineWireEncodeQeiotCmd);
BENCHMARK(BM_BaselineWireDecodeQeiotCmd);
BENCHMARK(BM_JsonEncodeAllFields);
BENCHMARK(BM_JsonDecodeAllFields);
BENCHMARK(BM_BaselineWireEncodeAllFields);
BENCHMARK(BM_BaselineWireDecodeAllFields);

}  // namespace

BENCHMARK_MAIN();
