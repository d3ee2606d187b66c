#pragma once
// A converted copy of a picture (RGB24 for snapshots and painting, YUV420P
// for surfaces of unusual layouts) whose buffer and scaler follow the source
// picture: a new size or format rebuilds them, nothing else allocates.
extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

struct SwsContext;

// Plain data, valid when zero-filled.
struct FfmpegPicture {
    uint8_t* data[4];
    int linesize[4];
    int width;
    int height;
    int format;  // of the buffer; 0 before the first conversion
    SwsContext* sws;
};

// Converts the whole of `src` into `format` at the same size: 0, or -1 with a log line.
int ffmpegPictureConvert(FfmpegPicture* picture, const AVFrame* src, AVPixelFormat format, int swsFlags);
void ffmpegPictureFree(FfmpegPicture* picture);
