// The session's data-point stream converter: GoInputByte over 1 MiB of
// 64-byte or 1 KiB frames fed in pieces of 1, 100 and 4096 bytes, beside a
// bare split loop over the same stream that cuts frames and decodes none.
#include <benchmark/benchmark.h>

#include "logs/qelog.h"
#include "peak_memory.h"
#include "qorvpp/split.h"
#include "uauser/userqorvpp.h"

using namespace pellwin;

namespace {

Bytes build(size_t frameSize) {
    Bytes out;
    for (unsigned i = 0; out.size() < (1u << 20); ++i) {
        qorvpp::Qorvpp q;
        Append(out, q.PackDid(static_cast<uint8_t>(i), Bytes(frameSize - qorvpp::kFrameOverhead, static_cast<uint8_t>(i)))
                        .value());
    }
    return out;
}

// About 1 MiB of opaque frames, each `frameSize` bytes long.
const Bytes& framesOf(size_t frameSize) {
    static const Bytes small = [] { return build(64); }();
    static const Bytes large = [] { return build(1024); }();
    return frameSize == 64 ? small : large;
}

void BM_GoInputByte(benchmark::State& state) {
    // The converter's cost, not the logger's: its Debug lines stay off.
    logs::DefaultLog()->SetLevel(logs::Level::Info);
    const Bytes& stream = framesOf(static_cast<size_t>(state.range(0)));
    const size_t piece = static_cast<size_t>(state.range(1));
    size_t frames = 0;
    for (auto _ : state) {
        uauser::UserQorvpp q;
        for (size_t pos = 0; pos < stream.size(); pos += piece) {
            const size_t n = std::min(piece, stream.size() - pos);
            auto got = q.GoInputByte(Bytes(stream.begin() + static_cast<long>(pos),
                                           stream.begin() + static_cast<long>(pos + n)),
                                     0);
            frames += got.ok() ? got.value().size() : 0;
        }
    }
    benchmark::DoNotOptimize(frames);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
    state.counters["peak_rss_MiB"] = ostrel::bench::peakRssMiB();
}
BENCHMARK(BM_GoInputByte)->ArgsProduct({{64, 1024}, {1, 100, 4096}});

void BM_BareSplitLoop(benchmark::State& state) {
    const Bytes& stream = framesOf(static_cast<size_t>(state.range(0)));
    size_t frames = 0;
    for (auto _ : state) {
        size_t pos = 0;
        for (;;) {
            auto n = qorvpp::QorvppSplitSize(stream.data() + pos, stream.size() - pos);
            if (!n.ok() || n.value() == 0) break;
            pos += n.value();
            ++frames;
        }
    }
    benchmark::DoNotOptimize(frames);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
    state.counters["peak_rss_MiB"] = ostrel::bench::peakRssMiB();
}
BENCHMARK(BM_BareSplitLoop)->Arg(64)->Arg(1024);

}  // namespace
