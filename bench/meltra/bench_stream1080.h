#pragma once
// The stream of the recording and download benchmarks: 100 pictures of
// 1080p H.264 (a key frame every 25) with 8 kHz G.711 A-law sound, made once.
#include "support/recordings.h"

namespace meltra_bench {

constexpr int kFrames1080 = 100;

inline meltra_test::AvStreamSpec spec1080() {
    meltra_test::AvStreamSpec stream;
    stream.width = 1920;
    stream.height = 1080;
    stream.frames = kFrames1080;
    stream.gop = 25;
    stream.audioCodec = meltra_test::kHeaderG711A;
    stream.audioSamples = 320;
    return stream;
}

inline const meltra_test::AvStream& stream1080() {
    static const meltra_test::AvStream stream = meltra_test::makeAvStream(spec1080());
    return stream;
}

}  // namespace meltra_bench
