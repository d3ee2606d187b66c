// IoT codec costs: Iotpb pack and unpack of a 10-command record, the
// split-and-unpack loop over 1 MB of mixed data-point frames beside a plain
// memcpy of the same bytes, and local-packet encode and decode of 200 bytes.
#include <benchmark/benchmark.h>

#include <cstring>

#include "iot/qorviotpb/iotpb.h"
#include "iot/qorviotpb/localconnection.h"
#include "peak_memory.h"
#include "qorvpp/split.h"

using namespace pellwin;
using namespace pellwin::qorviotpb;

namespace {

void peakMemory(benchmark::State& state) { state.counters["peak_rss_MiB"] = ostrel::bench::peakRssMiB(); }

Iotpb tenCommands() {
    Iotpb p;
    p.Ver = 1;
    p.Did = "device-0123456789";
    p.Seq = 123456;
    p.TimeStamp = 1700000000000;
    for (int i = 0; i < 10; ++i) {
        BaseCmd c;
        c.Cid = 30500 + i;
        c.Ints = {i, -i, 1 << 20};
        c.Strs = {"ssid", "value-" + std::to_string(i)};
        c.Bytes = Bytes(16, static_cast<uint8_t>(i));
        c.Floats = {1.5f, -0.25f};
        p.Cmds.push_back(c);
    }
    return p;
}

void BM_IotpbPack(benchmark::State& state) {
    Iotpb p = tenCommands();
    for (auto _ : state) benchmark::DoNotOptimize(p.Pack());
    peakMemory(state);
}
BENCHMARK(BM_IotpbPack);

void BM_IotpbUnpack(benchmark::State& state) {
    Iotpb src = tenCommands();
    Bytes wire = src.Pack().value();
    for (auto _ : state) {
        Iotpb p;
        benchmark::DoNotOptimize(p.Unpack(wire));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * wire.size()));
    peakMemory(state);
}
BENCHMARK(BM_IotpbUnpack);

// About 1 MB of frames: opaque payloads of 10 to 500 bytes and type-4 commands.
const Bytes& mixedStream() {
    static const Bytes stream = [] {
        Bytes out;
        Iotpb cmd = tenCommands();
        for (unsigned i = 0; out.size() < (1u << 20); ++i) {
            qorvpp::Qorvpp q;
            if (i % 4 == 0) {
                q.CmdType = qorvpp::kCmdTypeIotpb;
                q.QorvIotpb = std::make_shared<Iotpb>(cmd);
                Append(out, q.Pack().value());
            } else {
                Append(out, q.PackDid(static_cast<uint8_t>(i), Bytes(10 + i * 37 % 490, static_cast<uint8_t>(i))).value());
            }
        }
        return out;
    }();
    return stream;
}

void BM_MemcpyBaseline(benchmark::State& state) {
    const Bytes& stream = mixedStream();
    Bytes copy(stream.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), stream.data(), stream.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
    peakMemory(state);
}
BENCHMARK(BM_MemcpyBaseline);

void BM_SplitAndUnpack(benchmark::State& state) {
    const Bytes& stream = mixedStream();
    const size_t chunk = static_cast<size_t>(state.range(0));
    size_t frames = 0;
    for (auto _ : state) {
        qorvpp::SplitStream splitter;
        for (size_t pos = 0; pos < stream.size(); pos += chunk) {
            size_t n = std::min(chunk, stream.size() - pos);
            (void)splitter.Feed(stream.data() + pos, n, [&](qorvpp::Qorvpp&, const Status& st) { frames += st.ok(); });
        }
    }
    benchmark::DoNotOptimize(frames);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
    peakMemory(state);
}
// Input as a socket brings it (1500-byte reads) and as one buffer.
BENCHMARK(BM_SplitAndUnpack)->Arg(1500)->Arg(1 << 20);

// A 200-byte local packet plain text under the device key.
struct LocalFixture {
    LocalConnection lc{"0123456789abcdef0123456789abcdef"};
    Iotpb cmd;
    LocalFixture() {
        lc.SetDevice("bench-device", "bench-lslat", "");
        cmd.Ver = 1;
        BaseCmd c;
        c.Cid = 10009;
        c.Bytes = Bytes(187, 0x42);
        cmd.Cmds = {c};
    }
};

void BM_LocalPacketEncode(benchmark::State& state) {
    LocalFixture f;
    state.counters["plain_bytes"] = static_cast<double>(f.cmd.Pack().value().size());
    for (auto _ : state) benchmark::DoNotOptimize(f.lc.Encode(f.cmd));
    peakMemory(state);
}
BENCHMARK(BM_LocalPacketEncode);

void BM_LocalPacketDecode(benchmark::State& state) {
    LocalFixture f;
    Bytes packet = f.lc.Encode(f.cmd).value();
    for (auto _ : state) benchmark::DoNotOptimize(f.lc.Decode(packet));
    peakMemory(state);
}
BENCHMARK(BM_LocalPacketDecode);

}  // namespace

BENCHMARK_MAIN();
