#include "fake_media/media_check.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <cstring>

namespace fake_media {

namespace {

// Receives every picture or sample block ready; the count of pictures, or -1.
int receiveAll(AVCodecContext* ctx, AVFrame* frame, std::vector<int16_t>* samples) {
    int got = 0;
    for (;;) {
        const int r = avcodec_receive_frame(ctx, frame);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return got;
        if (r < 0) return -1;
        if (samples != nullptr) {
            const auto* s = reinterpret_cast<const int16_t*>(frame->data[0]);
            samples->insert(samples->end(), s, s + frame->nb_samples);
        }
        ++got;
        av_frame_unref(frame);
    }
}

}  // namespace

bool isH264KeyFrame(const uint8_t* data, size_t len) {
    for (size_t i = 0; i + 3 < len; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && (data[i + 3] & 0x1F) == 5) return true;
    }
    return false;
}

int decodeH264Pictures(const std::vector<Bytes>& units) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (codec == nullptr) return -1;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = 1;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return -1;
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int pictures = 0;
    for (const Bytes& unit : units) {
        if (av_new_packet(pkt, static_cast<int>(unit.size())) < 0) {
            pictures = -1;
            break;
        }
        std::memcpy(pkt->data, unit.data(), unit.size());
        const int sent = avcodec_send_packet(ctx, pkt);
        av_packet_unref(pkt);
        const int got = receiveAll(ctx, frame, nullptr);
        if (sent < 0 || got < 0) {
            pictures = -1;
            break;
        }
        pictures += got;
    }
    if (pictures >= 0) {
        avcodec_send_packet(ctx, nullptr);
        const int got = receiveAll(ctx, frame, nullptr);
        pictures = got < 0 ? -1 : pictures + got;
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return pictures;
}

std::vector<int16_t> decodeG711(const Bytes& data, G711Law law) {
    std::vector<int16_t> samples;
    const AVCodec* codec =
        avcodec_find_decoder(law == G711Law::ALaw ? AV_CODEC_ID_PCM_ALAW : AV_CODEC_ID_PCM_MULAW);
    if (codec == nullptr || data.empty()) return samples;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = 8000;
    av_channel_layout_default(&ctx->ch_layout, 1);
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return samples;
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (av_new_packet(pkt, static_cast<int>(data.size())) == 0) {
        std::memcpy(pkt->data, data.data(), data.size());
        if (avcodec_send_packet(ctx, pkt) < 0 || receiveAll(ctx, frame, &samples) < 0) samples.clear();
        av_packet_unref(pkt);
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return samples;
}

}  // namespace fake_media
