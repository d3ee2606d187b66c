#pragma once
// JPEG pictures for the fake cameras' MJPEG streams (format 4), made with
// FFmpeg's MJPEG encoder over the same moving test picture as the video
// makers, so consecutive pictures differ.
#include <cstdint>
#include <vector>

namespace fake_media {

using Bytes = std::vector<uint8_t>;

// `count` whole JPEG files (FF D8 ... FF D9) of width x height, picture i
// being test picture `first + i`; `quality` runs from 2 (best) to 31.
// Empty when no encoder is available.
std::vector<Bytes> makeJpegFrames(int count, int width = 320, int height = 240, int first = 0, int quality = 5);

// The picture's size as a JPEG decoder reads it, {0, 0} when it cannot.
struct JpegSize {
    int width = 0, height = 0;
};
JpegSize decodeJpegSize(const Bytes& jpeg);

}  // namespace fake_media
