#include "fake_media/media_source.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <cstdio>

namespace fake_media {

namespace {

void drain(AVCodecContext* ctx, AVPacket* pkt, std::vector<Bytes>& out) {
    while (avcodec_receive_packet(ctx, pkt) == 0) {
        out.emplace_back(pkt->data, pkt->data + pkt->size);
        av_packet_unref(pkt);
    }
}

}  // namespace

std::vector<Bytes> makeH264Frames(int count, int width, int height, int gop) {
    std::vector<Bytes> out;
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!codec) return out;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = width;
    ctx->height = height;
    ctx->time_base = AVRational{1, 25};
    ctx->framerate = AVRational{25, 1};
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->gop_size = gop;
    ctx->max_b_frames = 0;
    ctx->thread_count = 1;
    av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
    av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    // Key frames exactly every `gop` frames, never in between.
    char params[64];
    std::snprintf(params, sizeof params, "keyint=%d:min-keyint=%d:scenecut=0", gop, gop);
    av_opt_set(ctx->priv_data, "x264-params", params, 0);
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return out;
    }
    AVFrame* frame = av_frame_alloc();
    frame->format = ctx->pix_fmt;
    frame->width = width;
    frame->height = height;
    av_frame_get_buffer(frame, 0);
    AVPacket* pkt = av_packet_alloc();
    for (int i = 0; i < count; ++i) {
        av_frame_make_writable(frame);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) frame->data[0][y * frame->linesize[0] + x] = uint8_t(x + y + i * 3);
        for (int y = 0; y < height / 2; ++y)
            for (int x = 0; x < width / 2; ++x) {
                frame->data[1][y * frame->linesize[1] + x] = uint8_t(128 + y + i * 2);
                frame->data[2][y * frame->linesize[2] + x] = uint8_t(64 + x + i * 5);
            }
        frame->pts = i;
        if (avcodec_send_frame(ctx, frame) == 0) drain(ctx, pkt, out);
    }
    avcodec_send_frame(ctx, nullptr);
    drain(ctx, pkt, out);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return out;
}

std::vector<Bytes> makeG711Frames(int count, int samples, G711Law law) {
    std::vector<Bytes> out;
    const AVCodec* codec =
        avcodec_find_encoder(law == G711Law::ALaw ? AV_CODEC_ID_PCM_ALAW : AV_CODEC_ID_PCM_MULAW);
    if (!codec) return out;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = 8000;
    ctx->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&ctx->ch_layout, 1);
    ctx->time_base = AVRational{1, 8000};
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return out;
    }
    AVFrame* frame = av_frame_alloc();
    frame->format = ctx->sample_fmt;
    frame->nb_samples = samples;
    av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
    frame->sample_rate = 8000;
    av_frame_get_buffer(frame, 0);
    AVPacket* pkt = av_packet_alloc();
    for (int i = 0; i < count; ++i) {
        av_frame_make_writable(frame);
        int16_t* s = reinterpret_cast<int16_t*>(frame->data[0]);
        for (int k = 0; k < samples; ++k)
            s[k] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440.0 * (i * samples + k) / 8000.0));
        frame->pts = static_cast<int64_t>(i) * samples;
        if (avcodec_send_frame(ctx, frame) == 0) drain(ctx, pkt, out);
    }
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return out;
}

}  // namespace fake_media
