/*
 * Decodes received media with FFmpeg and measures what comes out. The video, G.711 and AAC
 * functions all go through decodeAll(), which feeds units one by one, passes each decoded frame to
 * a callback and returns a count or -1. The key frame checks only scan for start codes and need no
 * decoder. toneFrequency() works on the samples the audio decoders return, so a test can compare a
 * tone's pitch after the trip.
 */
#include "fake_media/media_check.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace fake_media {

namespace {

// Receives every frame ready and hands it to `take`; the count, or -1.
int receiveAll(AVCodecContext* ctx, AVFrame* frame, const std::function<void(const AVFrame*)>& take) {
    int got = 0;
    for (;;) {
        const int r = avcodec_receive_frame(ctx, frame);
        // EAGAIN means the decoder wants more input and EOF that it is drained; both end the round
        // normally, even with no frames.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return got;
        if (r < 0) return -1;
        if (take) take(frame);
        ++got;
        av_frame_unref(frame);
    }
}

// Feeds the units to a decoder opened by `open` and drains it at the end;
// the count of frames, or -1.
int decodeAll(AVCodecID id, const std::vector<Bytes>& units, const std::function<void(AVCodecContext*)>& setUp,
              const std::function<void(const AVFrame*)>& take) {
    const AVCodec* codec = avcodec_find_decoder(id);
    if (codec == nullptr) return -1;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    // Frame threading would delay pictures and report a unit's error on a later call.
    ctx->thread_count = 1;
    // Settings must be in place before the decoder opens, since raw formats carry no rate or
    // channel count of their own.
    if (setUp) setUp(ctx);
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return -1;
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int count = 0;
    for (const Bytes& unit : units) {
        if (av_new_packet(pkt, static_cast<int>(unit.size())) < 0) {
            count = -1;
            break;
        }
        std::memcpy(pkt->data, unit.data(), unit.size());
        const int sent = avcodec_send_packet(ctx, pkt);
        av_packet_unref(pkt);
        // Emptying the decoder after every unit leaves it room to accept the next one.
        const int got = receiveAll(ctx, frame, take);
        if (sent < 0 || got < 0) {
            // The callback may already have seen frames from earlier units, so callers that
            // collect samples clear them on -1.
            count = -1;
            break;
        }
        count += got;
    }
    if (count >= 0) {
        // A null packet signals the end of input and releases pictures held back for reordering.
        avcodec_send_packet(ctx, nullptr);
        const int got = receiveAll(ctx, frame, take);
        count = got < 0 ? -1 : count + got;
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return count;
}

// Start codes of an Annex B unit: calls `nal` with the first byte after each.
bool anyNal(const uint8_t* data, size_t len, const std::function<bool(uint8_t)>& nal) {
    // The bound guarantees a byte after the start code. Four-byte start codes are found too, as
    // their last three bytes match.
    for (size_t i = 0; i + 3 < len; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && nal(data[i + 3])) return true;
    }
    return false;
}

// Clamping first keeps loud samples from overflowing: 1.5 becomes 32767 and -1.5 becomes -32767.
int16_t toS16(float s) { return static_cast<int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f)); }

}  // namespace

bool isH264KeyFrame(const uint8_t* data, size_t len) {
    // The low five bits of an H.264 NAL header are its type, so 0x65 gives 5.
    return anyNal(data, len, [](uint8_t b) { return (b & 0x1F) == 5; });
}

bool isH265KeyFrame(const uint8_t* data, size_t len) {
    return anyNal(data, len, [](uint8_t b) {
        // In H.265 the type is the six bits above the lowest one: 0x26 >> 1 is 19, inside the
        // range.
        const int type = (b >> 1) & 0x3F;
        return type >= 16 && type <= 23;
    });
}

int decodeVideoPictures(VideoCodec codec, const std::vector<Bytes>& units) {
    return decodeAll(codec == VideoCodec::H265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264, units, nullptr, nullptr);
}

std::vector<int16_t> decodeG711(const Bytes& data, G711Law law) {
    std::vector<int16_t> samples;
    if (data.empty()) return samples;
    const int n = decodeAll(
        law == G711Law::ALaw ? AV_CODEC_ID_PCM_ALAW : AV_CODEC_ID_PCM_MULAW, {data},
        [](AVCodecContext* ctx) {
            ctx->sample_rate = 8000;
            av_channel_layout_default(&ctx->ch_layout, 1);
        },
        [&samples](const AVFrame* frame) {
            const auto* s = reinterpret_cast<const int16_t*>(frame->data[0]);
            samples.insert(samples.end(), s, s + frame->nb_samples);
        });
    if (n < 0) samples.clear();
    return samples;
}

std::vector<int16_t> decodeAac(const std::vector<Bytes>& adtsFrames, int* sampleRate, int* channelsOut) {
    std::vector<int16_t> samples;
    const int n = decodeAll(AV_CODEC_ID_AAC, adtsFrames, nullptr, [&](const AVFrame* frame) {
        const int channels = frame->ch_layout.nb_channels;
        if (sampleRate != nullptr) *sampleRate = frame->sample_rate;
        if (channelsOut != nullptr) *channelsOut = channels;
        for (int k = 0; k < frame->nb_samples; ++k)
            for (int c = 0; c < channels; ++c) {
                // Planar float has one array per channel, indexed by k alone; other output is read
                // as floats with the channels side by side. Either way the result is interleaved.
                const float s = frame->format == AV_SAMPLE_FMT_FLTP
                                    ? reinterpret_cast<const float*>(frame->data[c])[k]
                                    : reinterpret_cast<const float*>(frame->data[0])[k * channels + c];
                samples.push_back(toS16(s));
            }
    });
    if (n < 0) samples.clear();
    return samples;
}

double toneFrequency(const std::vector<int16_t>& samples, int sampleRate, int channels) {
    if (channels < 1 || sampleRate < 1) return 0;
    // A crossing counts once the signal has been below -kBand and then rises
    // above +kBand, so coding noise near zero adds none.
    constexpr int kBand = 1000;
    long first = -1, last = -1, crossings = 0;
    bool low = false;
    const long count = static_cast<long>(samples.size()) / channels;
    for (long k = 0; k < count; ++k) {
        const int s = samples[static_cast<size_t>(k * channels)];
        if (s < -kBand) low = true;
        if (low && s > kBand) {
            low = false;
            // The first crossing only marks the start, so crossings counts whole periods.
            // Crossings at samples 10, 110 and 210 count as 2 over 200 samples, which at 44100 Hz
            // is 441 Hz.
            if (first < 0) first = k;
            else ++crossings;
            last = k;
        }
    }
    // One full period also ensures that last is greater than first, so the division below is never
    // by zero. A tone that stays within the band ends here with 0.
    if (crossings < 1) return 0;
    return static_cast<double>(crossings) * sampleRate / static_cast<double>(last - first);
}

}  // namespace fake_media
