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
// True when the Annex B access unit holds an IRAP picture (NAL types 16 to 23).
bool isH265KeyFrame(const uint8_t* data, size_t len);
inline bool isH265KeyFrame(const Bytes& frame) { return isH265KeyFrame(frame.data(), frame.size()); }
inline bool isKeyFrame(VideoCodec codec, const Bytes& frame) {
    return codec == VideoCodec::H265 ? isH265KeyFrame(frame) : isH264KeyFrame(frame);
}

// Pictures FFmpeg's H.264 or H.265 decoder makes of the access units, fed in
// order (a key frame first); -1 when no decoder is available or one unit is refused.
int decodeVideoPictures(VideoCodec codec, const std::vector<Bytes>& units);
inline int decodeH264Pictures(const std::vector<Bytes>& units) { return decodeVideoPictures(VideoCodec::H264, units); }
inline int decodeH265Pictures(const std::vector<Bytes>& units) { return decodeVideoPictures(VideoCodec::H265, units); }

// 16-bit samples FFmpeg's G.711 decoder makes of one frame; empty when it refuses.
std::vector<int16_t> decodeG711(const Bytes& frame, G711Law law);

// 16-bit samples (channels interleaved) FFmpeg's AAC decoder makes of ADTS
// frames fed in order; empty when it refuses one. The decoded rate and
// channel count go to the optional outputs.
std::vector<int16_t> decodeAac(const std::vector<Bytes>& adtsFrames, int* sampleRate = nullptr,
                               int* channels = nullptr);

// Frequency in Hz of a tone in interleaved samples (channel 0), from its
// rising zero crossings; 0 without two of them.
double toneFrequency(const std::vector<int16_t>& samples, int sampleRate, int channels = 1);

}  // namespace fake_media
