// A 300 s cloud clip (25 fps video with a key frame every 2 s, 25 audio
// packets a second): reading it plain and encrypted, and packing it, beside
// a plain copy of the same bytes as the baseline.
#include <benchmark/benchmark.h>

#include <cstring>

#include "baselib/common/clock.h"
#include "logs/qelog.h"
#include "micro/common/clouds/media/qorvcloud/qorvfile.h"
#include "peak_memory.h"
#include "qerpc/packets/avpacket.h"

namespace {

using pellwin::Bytes;
using pellwin::qorvcloud::Header;
using pellwin::qorvcloud::QorvFile;

const Bytes kKey(32, 0x5a);

Header header(uint8_t encType) {
    Header h;
    h.Var = 3;
    h.StartTimems = 1700000000000;
    h.VideoFormat = 2;
    h.AudioFormat = 22;
    h.AudioRate = 1;
    h.AudioBit = 16;
    h.AudioTrack = 1;
    h.EncType = encType;
    return h;
}

// The clip's frames as live packets: about 14 MiB in all.
const std::vector<std::shared_ptr<const pellwin::packets::AVPacket>>& clipPackets() {
    static const auto packets = [] {
        std::vector<std::shared_ptr<const pellwin::packets::AVPacket>> out;
        const int64_t start = pellwin::common::GetTimeMs();
        for (int i = 0; i < 300 * 25; ++i) {
            auto v = std::make_shared<pellwin::packets::AVPacket>();
            v->AVFormat = 2;
            v->AVIFrame = i % 50 == 0;
            v->Timestamp = uint64_t(start + i * 40);
            v->Payload = Bytes(v->AVIFrame ? 24000 : 1300, uint8_t(i));
            out.push_back(v);
            auto a = std::make_shared<pellwin::packets::AVPacket>();
            a->AVFormat = 22;
            a->Timestamp = uint64_t(start + i * 40 + 20);
            a->Payload = Bytes(160, uint8_t(i));
            out.push_back(a);
        }
        return out;
    }();
    return packets;
}

QorvFile writer(uint8_t encType) {
    QorvFile w;
    (void)w.SetAVFormat(header(encType));
    (void)w.SetAesKey(kKey);
    (void)w.AppendJPG(Bytes(30000, 0xd8));
    for (const auto& p : clipPackets()) (void)w.AppendAVPacket(p);
    return w;
}

const Bytes& clipFile(uint8_t encType) {
    static const Bytes plain = writer(0).Pack().value();
    static const Bytes sealed = writer(3).Pack().value();
    return encType ? sealed : plain;
}

void quiet() { pellwin::logs::DefaultLog()->SetLevel(pellwin::logs::Level::Warn); }

void BM_CopyBaseline(benchmark::State& state) {
    const Bytes& file = clipFile(0);
    Bytes copy(file.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), file.data(), file.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
    reportPeakMemory(state);
}

void BM_Read(benchmark::State& state) {
    quiet();
    const uint8_t encType = uint8_t(state.range(0));
    const Bytes& file = clipFile(encType);
    size_t frames = 0;
    for (auto _ : state) {
        QorvFile r;
        auto out = r.Unpack(file, encType ? std::string(kKey.begin(), kKey.end()) : std::string());
        frames = out.hasValue() ? out.value().size() : 0;
    }
    if (frames != clipPackets().size()) state.SkipWithError("the clip did not read back whole");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
    state.counters["frames"] = double(frames);
    reportPeakMemory(state);
}

void BM_Pack(benchmark::State& state) {
    quiet();
    QorvFile w = writer(0);
    size_t size = 0;
    for (auto _ : state) {
        auto f = w.Pack();
        size = f.value().size();
        benchmark::DoNotOptimize(f.value().data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
    state.counters["file_mib"] = double(size) / (1 << 20);
    reportPeakMemory(state);
}

BENCHMARK(BM_CopyBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pack)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
