#pragma once
// Real media for the fake cameras, made with FFmpeg's encoders: H.264 access
// units (Annex B) over a moving test picture, and G.711 audio frames.
#include <cstdint>
#include <vector>

namespace fake_media {

using Bytes = std::vector<uint8_t>;

enum class G711Law { MuLaw, ALaw };

// `count` H.264 frames of a moving test picture, a key frame every `gop`
// frames (the first one included); empty when no encoder is available.
std::vector<Bytes> makeH264Frames(int count, int width, int height, int gop = 25);
// `count` G.711 frames of `samples` samples (one byte each) of a 440 Hz tone
// at 8 kHz; empty when no encoder is available.
std::vector<Bytes> makeG711Frames(int count, int samples = 320, G711Law law = G711Law::MuLaw);

}  // namespace fake_media
