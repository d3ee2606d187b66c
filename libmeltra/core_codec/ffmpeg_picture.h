#pragma once
// A converted copy of a picture (RGB24 for snapshots and painting, YUV420P
// for surfaces of unusual layouts) whose buffer and scaler follow the source
// picture: a new size or format rebuilds them, nothing else allocates.
extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

struct SwsContext;

// A scaler with the parameters it was made for. It is re-made only when they
// change: swscale's own cache compares them after it has rewritten some
// (full-range formats), and would re-make it for every picture of those.
// Plain data, valid when zero-filled.
struct FfmpegScaler {
    SwsContext* sws;
    int params[7];
    int made;  // how often it was (re-)made since it was zero-filled
};

// The scaler from `width` x `height` of `from` to `w` x `h` of `to`, or null with a log line.
SwsContext* ffmpegScalerFor(FfmpegScaler* scaler, int width, int height, AVPixelFormat from, int w, int h,
                            AVPixelFormat to, int swsFlags);
void ffmpegScalerFree(FfmpegScaler* scaler);

// Plain data, valid when zero-filled.
struct FfmpegPicture {
    uint8_t* data[4];
    int linesize[4];
    int width;
    int height;
    int format;  // of the buffer; 0 before the first conversion
    FfmpegScaler scaler;
};

// Converts the whole of `src` into `format` at the same size: 0, or -1 with a log line.
int ffmpegPictureConvert(FfmpegPicture* picture, const AVFrame* src, AVPixelFormat format, int swsFlags);
// An RGB picture of a caller's size: `src` is scaled in its own format into
// `scaled` (where swscale's scalers are fast), then converted at that size
// by `toRgb` (its fast colour path). Plain data, valid when zero-filled.
struct FfmpegSizedRgb {
    FfmpegPicture scaled;
    FfmpegScaler toRgb;
};

// Converts the whole of `src` into packed `format` of `width` x `height` at
// `data` with rows of `linesize` bytes; the scalers are kept for the next
// call and re-made when a size changes: 0, or -1 with a log line.
int ffmpegPictureSizedRgb(FfmpegSizedRgb* sized, const AVFrame* src, AVPixelFormat format, int width, int height,
                          uint8_t* data, int linesize);
void ffmpegSizedRgbFree(FfmpegSizedRgb* sized);
void ffmpegPictureFree(FfmpegPicture* picture);
