#pragma once
// Real media for the fake camera, made with FFmpeg's encoders: H.264 access
// units (Annex B) and G.711 mu-law audio frames.
#include <cstdint>
#include <vector>

namespace fake_tolvan {

using Bytes = std::vector<uint8_t>;

// `count` H.264 frames of a moving test picture; empty when no encoder is available.
std::vector<Bytes> makeH264Frames(int count, int width, int height, int gop = 25);
// `count` G.711 mu-law frames of `samples` samples of a 8 kHz tone.
std::vector<Bytes> makeG711Frames(int count, int samples = 320);

}  // namespace fake_tolvan
