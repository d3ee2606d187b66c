#pragma once
// Checks of received media with FFmpeg's decoders, for tests that must show a
// frame survived the trip intact and still decodes.
#include <cstddef>
#include <cstdint>

#include "fake_media/media_source.h"

namespace fake_media {

// True when the Annex B access unit holds an IDR slice (NAL type 5).
bool isH264KeyFrame(const uint8_t* data, size_t len);
inline bool isH264KeyFrame(const Bytes& frame) { return isH264KeyFrame(frame.data(), frame.size()); }

// Pictures FFmpeg's H.264 decoder makes of the access units, fed in order
// (a key frame first); -1 when no decoder is available or one unit is refused.
int decodeH264Pictures(const std::vector<Bytes>& units);

// 16-bit samples FFmpeg's G.711 decoder makes of one frame; empty when it refuses.
std::vector<int16_t> decodeG711(const Bytes& frame, G711Law law);

}  // namespace fake_media
