// H.264 and H.265 decoders of the codec layer, in software or on a hardware
// device of the Linux layer.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/hwcontext.h>
#include <libswscale/swscale.h>
}

#include <cstdlib>
#include <cstring>

#include "core_codec/ffmpeg_codec.h"
#include "core_codec/ffmpeg_handles.h"
#include "core_codec/ffmpeg_hwdevice.h"
#include "core_codec/ffmpeg_log.h"
#include "core_codec/ffmpeg_registry.h"
#include "core_codec/ffmpeg_send.h"
#include "core_codec/ffmpeg_video_decoder.h"

namespace {

// Chooses the hardware pixel format and attaches a device when the name asks
// for hardware the decoder supports; -1 keeps the decoder in software.
int chooseHardware(const AVCodec* codec, AVCodecContext* ctx, const char* name) {
    if (name[0] == '\0' || std::strcmp(name, "none") == 0) {
        ffpgLog(Logger::Debug, "use soft %s decoder", codec->name);
        return -1;
    }
    const AVHWDeviceType type = ffmpegHwDeviceType(name);
    if (type == AV_HWDEVICE_TYPE_NONE) {
        ffpgLog(Logger::Warning, "find no %s decoder support device %s", codec->name, name);
        return -1;
    }
    const AVCodecHWConfig* config = nullptr;
    // FFmpeg returns null past the last configuration, which ends the loop. The first entry that
    // has the wanted device type and works through a device context wins; methods is a bit mask,
    // so an entry may offer other ways as well.
    for (int i = 0;; ++i) {
        const AVCodecHWConfig* c = avcodec_get_hw_config(codec, i);
        if (c == nullptr) break;
        if ((c->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX) != 0 && c->device_type == type) {
            config = c;
            break;
        }
    }
    if (config == nullptr) {
        ffpgLog(Logger::Warning, "%s decoder does not support device %s", codec->name, name);
        return -1;
    }
    const int pixFmt = config->pix_fmt;
    if (pixFmt != AV_PIX_FMT_NONE) {
        AVBufferRef* device = nullptr;
        const int r = av_hwdevice_ctx_create(&device, type, nullptr, nullptr, 0);
        if (r == 0) {
            ctx->get_format = get_hw_format;
            // The context gets a reference of its own, so dropping the local one leaves the device
            // alive until the context is freed.
            ctx->hw_device_ctx = av_buffer_ref(device);
            av_buffer_unref(&device);
        } else {
            ffpgLog(Logger::Error, "av_hwdevice_ctx_create failed with %d (%s)", r, ffpgErrorText(r));
        }
    }
    // The format is returned even when the device could not be created. The context then has no
    // device and decodes in software, but hwPixFmt is not -1, so the yuv output is still delivered
    // as a surface.
    return pixFmt;
}

// The picture of a decoder asked for hardware: the downloaded or software
// picture described as a surface, converted first when its layout is another.
int fillSurface(vdec_handle_s* h) {
    if (ffmpegSurfaceFromFrame(h->frame, &h->surface)) return 0;
    if (ffmpegPictureConvert(&h->surfaceCopy, h->frame, AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR) < 0) return -1;
    // Clears whatever an earlier picture left behind. The planes set below point into surfaceCopy,
    // so the surface is good only until the next conversion or the release of the handle.
    std::memset(&h->surface, 0, sizeof h->surface);
    h->surface.width = h->surfaceCopy.width;
    h->surface.height = h->surfaceCopy.height;
    h->surface.format = HW_SURFACE_YUV420P;
    for (int i = 0; i < 3; ++i) {
        h->surface.planes[i] = h->surfaceCopy.data[i];
        h->surface.strides[i] = h->surfaceCopy.linesize[i];
    }
    return 0;
}

// Also takes a handle that creation left half built: calloc made its unset members null, and the
// FFmpeg free functions accept that. A registered handle must be removed from the registry first,
// or the format callback could find freed memory.
void freeHandle(vdec_handle_s* h) {
    av_frame_free(&h->frame);
    av_frame_free(&h->hwFrame);
    av_packet_free(&h->packet);
    ffmpegPictureFree(&h->rgb);
    ffmpegSizedRgbFree(&h->rgbSized);
    ffmpegPictureFree(&h->surfaceCopy);
    avcodec_free_context(&h->ctx);
    std::free(h);
}

}  // namespace

extern "C" {

AVPixelFormat get_hw_format(AVCodecContext* ctx, const AVPixelFormat* formats) {
    // -2 means that no handle is registered for the context; -1 could not be used for that because
    // it is a value hwPixFmt can hold. The lambda returns a plain number, so nothing of the handle
    // is touched after the registry's lock is released.
    const int wanted = videoDecoderRegistry().withHandle(ctx, -2, [](const vdec_handle_s& h) { return h.hwPixFmt; });
    if (wanted == -2) ffpgLog(Logger::Error, "found no decoder with ctx %p", static_cast<void*>(ctx));
    // The offered list ends with AV_PIX_FMT_NONE. An unknown context skips the loop and ends in
    // the same failure as a format that was not offered.
    for (const AVPixelFormat* f = formats; wanted != -2 && *f != AV_PIX_FMT_NONE; ++f)
        if (*f == wanted) return *f;
    ffpgLog(Logger::Error, "ctx %p failed to get hw surface format", static_cast<void*>(ctx));
    return AV_PIX_FMT_NONE;
}

vdec_handle_s* ffmpeg_create_video_decoder(const vdec_param_s* param) {
    if (param == nullptr) return nullptr;
    AVCodecID id = AV_CODEC_ID_NONE;
    if (param->codec == FFMPEG_CODEC_H264) id = AV_CODEC_ID_H264;
    if (param->codec == FFMPEG_CODEC_H265) id = AV_CODEC_ID_HEVC;
    if (id == AV_CODEC_ID_NONE) {
        ffpgLog(Logger::Error, "codec %d is not supported", param->codec);
        return nullptr;
    }
    const AVCodec* codec = avcodec_find_decoder(id);
    if (codec == nullptr) {
        ffpgLog(Logger::Error, "find no decoder with codec %d", param->codec);
        return nullptr;
    }
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (ctx == nullptr) {
        ffpgLog(Logger::Error, "avcodec_alloc_context3 failed");
        return nullptr;
    }
    // The name is copied so that its last byte can be forced to zero. A parameter array filled to
    // the end without a terminator then still gives a bounded string, short of its last character.
    char name[sizeof param->hardware];
    std::memcpy(name, param->hardware, sizeof name);
    name[sizeof name - 1] = '\0';
    // This has to come before avcodec_open2, since the device reference and the format callback
    // must be in place when the decoder is opened.
    const int hwPixFmt = chooseHardware(codec, ctx, name);
    ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER | AV_CODEC_FLAG_LOW_DELAY;
    ctx->flags2 |= AV_CODEC_FLAG2_FAST;
    int r = avcodec_open2(ctx, codec, nullptr);
    if (r < 0) {
        ffpgLog(Logger::Error, "avcodec_open2 failed with %d (%s)", r, ffpgErrorText(r));
        avcodec_free_context(&ctx);
        return nullptr;
    }
    // Zero-filled memory is a valid start for the pictures and scalers inside the handle.
    auto* h = static_cast<vdec_handle_s*>(std::calloc(1, sizeof(vdec_handle_s)));
    if (h == nullptr) {
        ffpgLog(Logger::Error, "calloc failed");
        avcodec_free_context(&ctx);
        return nullptr;
    }
    h->codec = param->codec;
    // From here the handle owns the context, so later failures go through freeHandle instead of
    // freeing the context directly.
    h->ctx = ctx;
    h->hwPixFmt = hwPixFmt;
    h->frame = av_frame_alloc();
    h->packet = av_packet_alloc();
    // The hardware frame exists only when a device is attached. Decoding later uses its presence
    // to decide whether a picture has to be downloaded.
    if (ctx->hw_device_ctx != nullptr) h->hwFrame = av_frame_alloc();
    if (h->frame == nullptr || h->packet == nullptr || (ctx->hw_device_ctx != nullptr && h->hwFrame == nullptr)) {
        ffpgLog(Logger::Error, "calloc failed");
        freeHandle(h);
        return nullptr;
    }
    // The handle must be registered before its first packet is sent, because get_hw_format looks
    // it up by context during decoding.
    if (add_video_decoder(h) != 0) {
        freeHandle(h);
        return nullptr;
    }
    ffpgLog(Logger::Debug, "create video decoder %p (%s, %d * %d)", static_cast<void*>(h), codec->name, param->width,
            param->height);
    return h;
}

int ffmpeg_decoder_video_frame(vdec_handle_s* h, const uint8_t* data, int length, int key_frame, uint64_t pts,
                               yuv_frame_s* yuv, rgb_frame_s* rgb) {
    // The outputs are cleared before the arguments are checked, so a rejected call or a failed
    // send leaves zeros in them.
    if (yuv != nullptr) std::memset(yuv, 0, sizeof *yuv);
    if (rgb != nullptr) std::memset(rgb, 0, sizeof *rgb);
    // An empty packet would put the decoder into its draining state for good.
    if (h == nullptr || data == nullptr || length <= 0) return -1;

    if (ffmpegSendBytes(h->ctx, h->packet, data, length, pts, 0, key_frame != 0 ? AV_PKT_FLAG_KEY : 0) < 0) return -1;

    const bool device = h->hwFrame != nullptr;
    int r = avcodec_receive_frame(h->ctx, device ? h->hwFrame : h->frame);
    // EAGAIN means that the decoder took the packet but has no picture ready yet. The caller gets
    // -1 as for a real error; only the log level differs.
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
        ffpgLog(Logger::Info, "avcodec_receive_frame failed with %d (%s)", r, ffpgErrorText(r));
        return -1;
    }
    if (r < 0) {
        ffpgLog(Logger::Error, device ? "avcodec_receive_frame with %d (%s)" : "avcodec_receive_frame failed with %d (%s)",
                r, ffpgErrorText(r));
        return -1;
    }
    if (device) {
        // VAAPI surfaces come down as NV12 into the software frame.
        av_frame_unref(h->frame);
        // The destination was just unreferenced and has neither buffers nor a format, so FFmpeg
        // allocates the buffers and picks the format itself.
        r = av_hwframe_transfer_data(h->frame, h->hwFrame, 0);
        if (r < 0) {
            ffpgLog(Logger::Error, "av_hwframe_transfer_data failed with %d (%s)", r, ffpgErrorText(r));
            return -1;
        }
    }
    const AVFrame* picture = h->frame;

    if (yuv != nullptr) {
        yuv->width = picture->width;
        yuv->height = picture->height;
        yuv->pts = pts;
        if (h->hwPixFmt != -1) {
            if (fillSurface(h) < 0) return -1;
            // With hardware asked for, data[0] carries the address of the surface description, not
            // pixels. The line sizes stay 0; the strides are in the surface.
            yuv->data[0] = reinterpret_cast<uint8_t*>(&h->surface);
        } else {
            // These pointers borrow the planes of h->frame, so the caller must use or copy them
            // before the next decode call.
            for (int i = 0; i < 3; ++i) yuv->data[i] = picture->data[i];
            yuv->linesize0 = picture->linesize[0];
            yuv->linesize1 = picture->linesize[1];
        }
    }
    if (rgb == nullptr) return 0;
    // The RGB buffer belongs to the handle and is overwritten by the next conversion. If this step
    // fails, yuv has already been filled.
    if (ffmpegPictureConvert(&h->rgb, picture, AV_PIX_FMT_RGB24, SWS_BICUBIC) < 0) return -1;
    rgb->data = h->rgb.data[0];
    rgb->width = h->rgb.width;
    rgb->height = h->rgb.height;
    rgb->linesize = h->rgb.linesize[0];
    rgb->pts = pts;
    return 0;
}

int ffmpeg_video_picture_rgb(vdec_handle_s* h, uint8_t* data, int linesize, int width, int height) {
    // Works on the picture that decoding left in h->frame, so a decode must come first. One called
    // with null yuv and rgb is enough.
    if (h == nullptr || h->frame == nullptr || h->frame->data[0] == nullptr) return -1;
    // RGB24 takes three bytes a pixel: a width of 640 needs rows of at least 1920 bytes. A zero or
    // negative size is refused later, in ffmpegPictureSizedRgb.
    if (linesize < width * 3) {
        ffpgLog(Logger::Error, "rgb rows of %d bytes cannot hold %d pixels", linesize, width);
        return -1;
    }
    return ffmpegPictureSizedRgb(&h->rgbSized, h->frame, AV_PIX_FMT_RGB24, width, height, data, linesize);
}

int ffmpeg_destroy_video_decoder(vdec_handle_s* h) {
    if (h == nullptr) return 0;
    // Removal takes the write lock, so it waits for a format callback that is using the handle,
    // and later callbacks no longer find it. Only then may the memory go.
    videoDecoderRegistry().remove(h);
    ffpgLog(Logger::Debug, "destroy video decoder %p", static_cast<void*>(h));
    freeHandle(h);
    return 0;
}

}  // extern "C"
