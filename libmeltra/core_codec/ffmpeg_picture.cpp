/*
 * Converts frames with swscale while keeping contexts and buffers between calls. Both conversion
 * functions get their context from ffmpegScalerFor; convertInto adds a destination buffer owned by
 * the picture and reallocated when its size or format changes. The sized path can chain two
 * contexts, one that resizes in the source format and one that writes RGB into the caller's
 * memory. Pixels held in a FfmpegPicture last until the next conversion into it or until it is
 * freed.
 */
#include "core_codec/ffmpeg_picture.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <cstring>

#include "core_codec/ffmpeg_log.h"

SwsContext* ffmpegScalerFor(FfmpegScaler* s, int width, int height, AVPixelFormat from, int w, int h, AVPixelFormat to,
                            int swsFlags) {
    const int params[7] = {width, height, static_cast<int>(from), w, h, static_cast<int>(to), swsFlags};
    if (s->sws != nullptr && std::memcmp(params, s->params, sizeof params) == 0) return s->sws;
    sws_freeContext(s->sws);
    s->sws = sws_getContext(width, height, from, w, h, to, swsFlags, nullptr, nullptr, nullptr);
    // The old context is already freed here and params still holds the old values, so the null
    // test above is what makes the next call try again.
    if (s->sws == nullptr) {
        ffpgLog(Logger::Error, "sws_getContext failed");
        return nullptr;
    }
    std::memcpy(s->params, params, sizeof params);
    ++s->made;
    return s->sws;
}

void ffmpegScalerFree(FfmpegScaler* s) {
    sws_freeContext(s->sws);
    // This leaves sws null and made at 0, so the struct can be used again at once.
    std::memset(s, 0, sizeof *s);
}

namespace {

constexpr int kVectorPixels = 64;

// Converts `height` rows of `width` of a picture in `source` into `p`, of
// `format` and `w` x `h`.
int convertInto(FfmpegPicture* p, const uint8_t* const* data, const int* linesize, int width, int height,
                AVPixelFormat source, AVPixelFormat format, int w, int h, int swsFlags) {
    if (p->data[0] == nullptr || p->width != w || p->height != h || p->format != format) {
        av_freep(&p->data[0]);
        // av_freep clears data[0] alone. The other plane pointers lead into the same freed block
        // and would dangle if the allocation below failed.
        std::memset(p->data, 0, sizeof p->data);
        std::memset(p->linesize, 0, sizeof p->linesize);
        // Room for the scaler's vector stores, which pass the end of a row
        // and of the last row: rows for a width rounded up, two more rows.
        const int r = av_image_alloc(p->data, p->linesize, (w + kVectorPixels - 1) / kVectorPixels * kVectorPixels,
                                     h + 2, format, kVectorPixels);
        if (r < 0) {
            ffpgLog(Logger::Error, "av_image_alloc failed[%d] %d * %d", r, w, h);
            p->width = p->height = p->format = 0;
            return -1;
        }
        p->width = w;
        p->height = h;
        p->format = format;
    }
    SwsContext* sws = ffmpegScalerFor(&p->scaler, width, height, source, w, h, format, swsFlags);
    if (sws == nullptr) return -1;
    const int r = sws_scale(sws, data, linesize, 0, height, p->data, p->linesize);
    if (r <= 0) {
        ffpgLog(Logger::Error, "sws_scale failed with %d", r);
        return -1;
    }
    return 0;
}

}  // namespace

int ffmpegPictureConvert(FfmpegPicture* p, const AVFrame* src, AVPixelFormat format, int swsFlags) {
    return convertInto(p, src->data, src->linesize, src->width, src->height, static_cast<AVPixelFormat>(src->format),
                       format, src->width, src->height, swsFlags);
}

int ffmpegPictureSizedRgb(FfmpegSizedRgb* s, const AVFrame* src, AVPixelFormat format, int width, int height,
                          uint8_t* data, int linesize) {
    if (data == nullptr || width <= 0 || height <= 0 || src->width <= 0 || src->height <= 0) {
        ffpgLog(Logger::Error, "no picture to scale (%d * %d to %d * %d)", src->width, src->height, width, height);
        return -1;
    }
    const auto source = static_cast<AVPixelFormat>(src->format);
    const uint8_t* const* planes = src->data;
    const int* strides = src->linesize;
    if (width != src->width || height != src->height) {
        // Fast bilinear: a picture drawn this small shows no difference from
        // the slower filters, at a third of their time.
        if (convertInto(&s->scaled, src->data, src->linesize, src->width, src->height, source, source, width, height,
                        SWS_FAST_BILINEAR) < 0)
            return -1;
        // The second step now reads a picture that already has the target size. At equal sizes
        // this branch is skipped and toRgb reads the frame's own planes.
        planes = s->scaled.data;
        strides = s->scaled.linesize;
    }
    SwsContext* toRgb = ffmpegScalerFor(&s->toRgb, width, height, source, width, height, format, SWS_BICUBIC);
    if (toRgb == nullptr) return -1;
    // A packed format keeps its pixels in plane 0, so the other planes stay null with stride 0.
    uint8_t* out[4] = {data, nullptr, nullptr, nullptr};
    const int outStrides[4] = {linesize, 0, 0, 0};
    const int r = sws_scale(toRgb, planes, strides, 0, height, out, outStrides);
    if (r <= 0) {
        ffpgLog(Logger::Error, "sws_scale failed with %d", r);
        return -1;
    }
    return 0;
}

void ffmpegSizedRgbFree(FfmpegSizedRgb* s) {
    ffmpegPictureFree(&s->scaled);
    ffmpegScalerFree(&s->toRgb);
}

void ffmpegPictureFree(FfmpegPicture* p) {
    // One block holds all planes, so freeing data[0] is enough. It must happen before the memset,
    // which would lose the pointer.
    av_freep(&p->data[0]);
    ffmpegScalerFree(&p->scaler);
    std::memset(p, 0, sizeof *p);
}
