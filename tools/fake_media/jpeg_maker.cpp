/*
 * Turns numbered test pictures into JPEG files with one MJPEG encoder, and reads a JPEG's size
 * back by decoding it. makeJpegFrames() reuses a single frame buffer: each round refills it, sends
 * it and collects the packet, whose bytes are one whole file. decodeJpegSize() sets up its own
 * decoder on each call, so the two share no state.
 */
#include "fake_media/jpeg_maker.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <cstring>

#include "fake_media/media_source.h"

namespace fake_media {

namespace {

AVCodecContext* openJpegEncoder(int width, int height, int quality) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec) return nullptr;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = width;
    ctx->height = height;
    // This is 4:2:0 with full-range values, as JPEG files use.
    ctx->pix_fmt = AV_PIX_FMT_YUVJ420P;
    ctx->time_base = AVRational{1, 15};
    // The flag selects a fixed quantiser instead of a bit rate. FFmpeg expects it in lambda units,
    // hence the factor on the 2 to 31 scale.
    ctx->flags |= AV_CODEC_FLAG_QSCALE;
    ctx->global_quality = FF_QP2LAMBDA * quality;
    // Freeing also sets ctx to null, so a failed open returns null like a missing encoder.
    if (avcodec_open2(ctx, codec, nullptr) < 0) avcodec_free_context(&ctx);
    return ctx;
}

// The test picture's I420 planes copied into the frame's (padded) ones.
void fill(AVFrame* frame, int width, int height, int index) {
    const Bytes yuv = makeYuvPicture(width, height, index);
    const uint8_t* src = yuv.data();
    // Each chroma plane has half the width and height: 320x240 is 76800 luma bytes, then twice
    // 19200.
    const int widths[3] = {width, width / 2, width / 2};
    const int heights[3] = {height, height / 2, height / 2};
    for (int p = 0; p < 3; ++p) {
        for (int row = 0; row < heights[p]; ++row) {
            // linesize can exceed the row's width because of alignment, so rows are copied one at
            // a time while the packed source simply runs on.
            std::memcpy(frame->data[p] + static_cast<ptrdiff_t>(row) * frame->linesize[p], src, widths[p]);
            src += widths[p];
        }
    }
}

}  // namespace

std::vector<Bytes> makeJpegFrames(int count, int width, int height, int first, int quality) {
    std::vector<Bytes> out;
    AVCodecContext* ctx = openJpegEncoder(width, height, quality);
    if (!ctx) return out;
    AVFrame* frame = av_frame_alloc();
    frame->format = ctx->pix_fmt;
    frame->width = width;
    frame->height = height;
    // The encoder takes the quantiser from each frame, so the context's value is repeated here.
    frame->quality = ctx->global_quality;
    av_frame_get_buffer(frame, 0);
    AVPacket* pkt = av_packet_alloc();
    for (int i = 0; i < count; ++i) {
        // The encoder may still hold a reference to the last picture's buffer; this gives the
        // frame its own copy before it is overwritten.
        av_frame_make_writable(frame);
        fill(frame, width, height, first + i);
        frame->pts = i;
        if (avcodec_send_frame(ctx, frame) < 0) break;
        while (avcodec_receive_packet(ctx, pkt) == 0) {
            out.emplace_back(pkt->data, pkt->data + pkt->size);
            av_packet_unref(pkt);
        }
    }
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return out;
}

JpegSize decodeJpegSize(const Bytes& jpeg) {
    JpegSize size;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    if (!codec || jpeg.empty()) return size;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (avcodec_open2(ctx, codec, nullptr) == 0 && av_new_packet(pkt, static_cast<int>(jpeg.size())) == 0) {
        std::memcpy(pkt->data, jpeg.data(), jpeg.size());
        // The size is taken only from a picture that was actually decoded; otherwise it keeps its
        // zeros.
        if (avcodec_send_packet(ctx, pkt) == 0 && avcodec_receive_frame(ctx, frame) == 0)
            size = {frame->width, frame->height};
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return size;
}

}  // namespace fake_media
