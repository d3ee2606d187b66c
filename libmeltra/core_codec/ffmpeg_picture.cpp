#include "core_codec/ffmpeg_picture.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <cstring>

#include "core_codec/ffmpeg_log.h"

int ffmpegPictureConvert(FfmpegPicture* p, const AVFrame* src, AVPixelFormat format, int swsFlags) {
    const int w = src->width, h = src->height;
    if (p->data[0] == nullptr || p->width != w || p->height != h || p->format != format) {
        av_freep(&p->data[0]);
        std::memset(p->data, 0, sizeof p->data);
        std::memset(p->linesize, 0, sizeof p->linesize);
        const int r = av_image_alloc(p->data, p->linesize, w, h, format, 1);
        if (r < 0) {
            ffpgLog(Logger::Error, "av_image_alloc failed[%d] %d * %d", r, w, h);
            p->width = p->height = p->format = 0;
            return -1;
        }
        p->width = w;
        p->height = h;
        p->format = format;
    }
    p->sws = sws_getCachedContext(p->sws, w, h, static_cast<AVPixelFormat>(src->format), w, h, format, swsFlags,
                                  nullptr, nullptr, nullptr);
    if (p->sws == nullptr) {
        ffpgLog(Logger::Error, "sws_getContext failed");
        return -1;
    }
    const int r = sws_scale(p->sws, src->data, src->linesize, 0, h, p->data, p->linesize);
    if (r <= 0) {
        ffpgLog(Logger::Error, "sws_scale failed with %d", r);
        return -1;
    }
    return 0;
}

void ffmpegPictureFree(FfmpegPicture* p) {
    av_freep(&p->data[0]);
    sws_freeContext(p->sws);
    std::memset(p, 0, sizeof *p);
}
