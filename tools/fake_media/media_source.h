#pragma once
// Real media for the fake cameras and the media library's tests, made with
// FFmpeg's encoders: H.264 and H.265 access units (Annex B, parameter sets in
// front of every key frame) over a moving test picture or a solid colour,
// G.711, 16-bit PCM and AAC (ADTS) audio, and raw I420 pictures.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace fake_media {

using Bytes = std::vector<uint8_t>;

enum class G711Law { MuLaw, ALaw };
enum class VideoCodec { H264, H265 };

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};
struct Yuv {
    uint8_t y = 0, u = 0, v = 0;
};
// BT.601 limited range, the matrix FFmpeg's scaler uses for these streams.
Yuv toYuv(Rgb colour);

struct VideoSettings {
    VideoCodec codec = VideoCodec::H264;
    int width = 320;
    int height = 240;
    int gop = 25;               // a key frame every gop frames, the first included
    std::optional<Rgb> solid;   // a solid colour instead of the moving picture
};

// `count` frames of the video; empty when no encoder is available.
std::vector<Bytes> makeVideoFrames(const VideoSettings& video, int count);
// Frames of a still picture in four quarters, quadrantColours() in reading
// order, for checks of placement and orientation as well as colour (the
// settings' solid colour is not used).
std::vector<Bytes> makeQuadrantFrames(const VideoSettings& video, int count);
// Red top left, green top right, blue bottom left, white bottom right.
std::array<Rgb, 4> quadrantColours();
std::vector<Bytes> makeH264Frames(int count, int width, int height, int gop = 25);
std::vector<Bytes> makeH265Frames(int count, int width, int height, int gop = 25);
// One stream whose size (or colour) changes mid-stream at a key frame:
// `countA` frames of `a`, then `countB` of `b`.
std::vector<Bytes> makeSizeChange(const VideoSettings& a, int countA, const VideoSettings& b, int countB);

// Raw I420 pictures (Y, then U, then V, no padding): the encoders' moving
// test picture number `index`, or a solid colour.
Bytes makeYuvPicture(int width, int height, int index);
Bytes makeSolidYuvPicture(int width, int height, Rgb colour);

// `count` G.711 frames of `samples` samples (one byte each) of a 440 Hz tone
// at 8 kHz; empty when no encoder is available.
std::vector<Bytes> makeG711Frames(int count, int samples = 320, G711Law law = G711Law::MuLaw);
// The same tone as 16-bit little-endian PCM, channels interleaved.
std::vector<Bytes> makePcmFrames(int count, int samples = 320, int rate = 8000, int channels = 1);
// The tone as AAC-LC, each frame with its 7-byte ADTS header; empty when no
// encoder is available.
std::vector<Bytes> makeAacFrames(int count, int rate = 8000, int channels = 1);
// Sample k of the tone at `rate`: what the audio makers encode.
int16_t toneSample(long k, int rate = 8000);

}  // namespace fake_media
