// G.711 decoders and encoders of the codec layer, and the layer's start-up.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <cstdlib>
#include <cstring>

#include "core_codec/ffmpeg_codec.h"
#include "core_codec/ffmpeg_handles.h"
#include "core_codec/ffmpeg_log.h"
#include "core_codec/ffmpeg_registry.h"
#include "core_codec/ffmpeg_send.h"

namespace {

AVCodecID g711Codec(int codec) {
    if (codec == FFMPEG_CODEC_G711A) return AV_CODEC_ID_PCM_ALAW;
    if (codec == FFMPEG_CODEC_G711U) return AV_CODEC_ID_PCM_MULAW;
    return AV_CODEC_ID_NONE;
}

void freeAudio(ffmpeg_audio_handle* h) {
    av_frame_free(&h->frame);
    av_packet_free(&h->packet);
    av_freep(&h->out);
    swr_free(&h->swr);
    avcodec_free_context(&h->ctx);
    std::free(h);
}

// Opens a G.711 context and its resampler (16-bit, the rate and the default
// layout of the channel count on both sides) into a new handle; null on failure.
template <typename Handle>
Handle* openAudio(const adec_param_s* param, bool encoder) {
    if (param == nullptr) return nullptr;
    const AVCodecID id = g711Codec(param->codec);
    if (id == AV_CODEC_ID_NONE) {
        ffpgLog(Logger::Error, "codec %d is not supported", param->codec);
        return nullptr;
    }
    const AVCodec* codec = encoder ? avcodec_find_encoder(id) : avcodec_find_decoder(id);
    if (codec == nullptr) {
        ffpgLog(Logger::Error, encoder ? "found no encoder with codec %d" : "found no decoder with codec %d",
                param->codec);
        return nullptr;
    }
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (ctx == nullptr) {
        ffpgLog(Logger::Error, "avcodec_alloc_context3 failed");
        return nullptr;
    }
    ctx->sample_fmt = AV_SAMPLE_FMT_S16;
    ctx->sample_rate = param->sample_rate;
    av_channel_layout_default(&ctx->ch_layout, param->channels);
    if (encoder) ctx->time_base = AVRational{1, param->sample_rate > 0 ? param->sample_rate : 1};
    int r = avcodec_open2(ctx, codec, nullptr);
    if (r < 0) {
        ffpgLog(Logger::Error, "avcodec_open2 failed with %d (%s)", r, ffpgErrorText(r));
        avcodec_free_context(&ctx);
        return nullptr;
    }
    SwrContext* swr = nullptr;
    r = swr_alloc_set_opts2(&swr, &ctx->ch_layout, AV_SAMPLE_FMT_S16, param->sample_rate, &ctx->ch_layout,
                            AV_SAMPLE_FMT_S16, param->sample_rate, 0, nullptr);
    if (r < 0 || swr == nullptr) {
        ffpgLog(Logger::Error, "swr_alloc_set_opts failed ");
        swr_free(&swr);
        avcodec_free_context(&ctx);
        return nullptr;
    }
    r = swr_init(swr);
    if (r < 0) {
        ffpgLog(Logger::Error, "swr_init failed with %d (%s)", r, ffpgErrorText(r));
        swr_free(&swr);
        avcodec_free_context(&ctx);
        return nullptr;
    }
    auto* h = static_cast<Handle*>(std::calloc(1, sizeof(Handle)));
    if (h == nullptr) {
        ffpgLog(Logger::Error, "calloc failed");
        swr_free(&swr);
        avcodec_free_context(&ctx);
        return nullptr;
    }
    h->codec = param->codec;
    h->channels = ctx->ch_layout.nb_channels;
    h->format = AV_SAMPLE_FMT_S16;
    h->sampleRate = param->sample_rate;
    h->bytesPerSample = av_get_bytes_per_sample(AV_SAMPLE_FMT_S16);
    h->ctx = ctx;
    h->swr = swr;
    h->frame = av_frame_alloc();
    h->packet = av_packet_alloc();
    if (h->frame == nullptr || h->packet == nullptr) {
        ffpgLog(Logger::Error, "calloc failed");
        freeAudio(h);
        return nullptr;
    }
    return h;
}

// Makes room for `bytes` in the handle's output buffer.
bool reserveOutput(ffmpeg_audio_handle* h, int bytes) {
    if (bytes <= h->outCapacity) return true;
    av_freep(&h->out);
    h->outCapacity = 0;
    h->out = static_cast<uint8_t*>(av_malloc(static_cast<size_t>(bytes)));
    if (h->out == nullptr) return false;
    h->outCapacity = bytes;
    return true;
}

}  // namespace

extern "C" {

int ffmpeg_init(void) {
    av_log_set_level(kFFmpegLogLevel);
    return 0;
}

adec_handle_s* ffmpeg_create_audio_decoder(const adec_param_s* param) {
    adec_handle_s* h = openAudio<adec_handle_s>(param, false);
    if (h == nullptr) return nullptr;
    if (add_audio_decoder(h) != 0) {
        freeAudio(h);
        return nullptr;
    }
    ffpgLog(Logger::Debug, "create audio decoder %p (%s, %d, %d, %d)", static_cast<void*>(h), h->ctx->codec->name,
            param->sample_rate, param->bits_per_sample, param->channels);
    return h;
}

int ffmpeg_decoder_audio_frame(adec_handle_s* h, const uint8_t* data, int length, uint64_t pts, audio_frame_s* audio) {
    if (audio != nullptr) std::memset(audio, 0, sizeof *audio);
    if (h == nullptr || audio == nullptr || data == nullptr || length <= 0) return -1;
    if (ffmpegSendBytes(h->ctx, h->packet, data, length, pts, 1, 0) < 0) return -1;
    for (;;) {
        const int r = avcodec_receive_frame(h->ctx, h->frame);
        if (r < 0) {
            const bool again = r == AVERROR(EAGAIN) || r == AVERROR_EOF;
            ffpgLog(again ? Logger::Info : Logger::Error, "avcodec_receive_frame failed with %d (%s)", r,
                    ffpgErrorText(r));
            return -1;
        }
        // The buffer grows with the largest frame seen so far.
        int linesize = 0;
        const int bytes =
            av_samples_get_buffer_size(&linesize, h->channels, h->frame->nb_samples, AV_SAMPLE_FMT_S16, 1);
        if (bytes <= 0) {
            ffpgLog(Logger::Error, "av_samples_get_buffer_size failed with %d", bytes);
            return -1;
        }
        if (bytes > h->outCapacity) {
            ffpgLog(Logger::Debug, "av_samples_get_buffer_size ret %d, linesize %d", bytes, linesize);
            if (!reserveOutput(h, bytes)) {
                ffpgLog(Logger::Error, "av_samples_malloc_buffer %d failed", bytes);
                return -1;
            }
        }
        const int capacitySamples = h->outCapacity / (h->channels * h->bytesPerSample);
        uint8_t* out[1] = {h->out};
        const int converted = swr_convert(h->swr, out, capacitySamples,
                                          const_cast<const uint8_t**>(h->frame->extended_data), h->frame->nb_samples);
        if (converted > 0) {
            audio->data = h->out;
            audio->size = static_cast<uint32_t>(converted * h->channels * h->bytesPerSample);
            audio->pts = pts;
            return 0;
        }
        ffpgLog(Logger::Error, "swr_convert failed with %d", converted);
    }
}

int ffmpeg_destroy_audio_decoder(adec_handle_s* h) {
    if (h == nullptr) return 0;
    audioDecoderRegistry().remove(h);
    ffpgLog(Logger::Debug, "destroy audio decoder %p", static_cast<void*>(h));
    freeAudio(h);
    return 0;
}

aenc_handle_s* ffmpeg_create_audio_encoder(const aenc_param_s* param, unsigned int* block_size) {
    aenc_handle_s* h = openAudio<aenc_handle_s>(param, true);
    if (h == nullptr) return nullptr;
    // 40 ms blocks: 320 samples at 8000 Hz.
    h->frame->format = h->ctx->sample_fmt;
    h->frame->nb_samples = h->bytesPerSample * h->sampleRate / 50;
    h->frame->sample_rate = h->sampleRate;
    av_channel_layout_copy(&h->frame->ch_layout, &h->ctx->ch_layout);
    const int r = av_frame_get_buffer(h->frame, 0);
    if (r < 0) {
        ffpgLog(Logger::Error, "av_frame_get_buffer failed with %d (%s)", r, ffpgErrorText(r));
        freeAudio(h);
        return nullptr;
    }
    h->blockSize = h->channels * h->frame->nb_samples * h->bytesPerSample;
    if (add_audio_encoder(h) != 0) {
        freeAudio(h);
        return nullptr;
    }
    if (block_size != nullptr) *block_size = static_cast<unsigned>(h->blockSize);
    ffpgLog(Logger::Debug, "create audio encoder %p (%s, %d, %d, %d)", static_cast<void*>(h), h->ctx->codec->name,
            param->sample_rate, param->bits_per_sample, param->channels);
    return h;
}

int ffmpeg_encoder_audio_frame(aenc_handle_s* h, const uint8_t* data, int length, uint64_t pts, audio_frame_s* audio) {
    if (audio != nullptr) std::memset(audio, 0, sizeof *audio);
    if (h == nullptr || audio == nullptr || data == nullptr) return -1;
    // The work frame holds exactly one block.
    if (length != h->blockSize) {
        ffpgLog(Logger::Error, "pcm block of %d bytes, expected %d", length, h->blockSize);
        return -1;
    }
    int r = av_frame_make_writable(h->frame);
    if (r < 0) {
        ffpgLog(Logger::Error, "av_frame_make_writable failed with %d (%s)", r, ffpgErrorText(r));
        return -1;
    }
    std::memcpy(h->frame->data[0], data, static_cast<size_t>(length));
    h->frame->pts = static_cast<int64_t>(pts);
    r = avcodec_send_frame(h->ctx, h->frame);
    if (r < 0) {
        ffpgLog(Logger::Error, "avcodec_send_frame failed with %d (%s)", r, ffpgErrorText(r));
        return -1;
    }
    AVPacket* pkt = h->packet;
    r = avcodec_receive_packet(h->ctx, pkt);
    if (r < 0) {
        ffpgLog(Logger::Error, "avcodec_receive_packet failed with %d (%s)", r, ffpgErrorText(r));
        return -1;
    }
    if (!reserveOutput(h, pkt->size)) {
        ffpgLog(Logger::Error, "av_malloc %d failed", pkt->size);
        av_packet_unref(pkt);
        return -1;
    }
    std::memcpy(h->out, pkt->data, static_cast<size_t>(pkt->size));
    audio->data = h->out;
    audio->size = static_cast<uint32_t>(pkt->size);
    audio->pts = pts;
    av_packet_unref(pkt);
    return 0;
}

int ffmpeg_destroy_audio_encoder(aenc_handle_s* h) {
    if (h == nullptr) return 0;
    audioEncoderRegistry().remove(h);
    ffpgLog(Logger::Debug, "destroy audio encoder %p", static_cast<void*>(h));
    freeAudio(h);
    return 0;
}

}  // extern "C"
