#include "core_codec/ffmpeg_hwdevice.h"

#include <cstring>

AVHWDeviceType ffmpegHwDeviceType(const char* name) {
    if (std::strcmp(name, "dxva2") == 0) return AV_HWDEVICE_TYPE_VAAPI;
    return av_hwdevice_find_type_by_name(name);
}

bool ffmpegSurfaceFromFrame(const AVFrame* frame, hw_surface_s* surface) {
    std::memset(surface, 0, sizeof *surface);
    const int planes = frame->format == AV_PIX_FMT_NV12 ? 2 : 3;
    switch (frame->format) {
    case AV_PIX_FMT_NV12:
        surface->format = HW_SURFACE_NV12;
        break;
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
        surface->format = HW_SURFACE_YUV420P;
        break;
    default:
        return false;
    }
    surface->width = frame->width;
    surface->height = frame->height;
    for (int i = 0; i < planes; ++i) {
        surface->planes[i] = frame->data[i];
        surface->strides[i] = frame->linesize[i];
    }
    return true;
}
