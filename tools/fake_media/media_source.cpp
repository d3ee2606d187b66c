/*
 * Makes test media by filling synthetic pictures or a 440 Hz tone and, for the compressed kinds,
 * running them through libavcodec. Video and audio encoding follow the same path: open an encoder,
 * refill one reused frame, send it, collect the packets, then send a null frame to flush what the
 * encoder still holds. Each packet becomes its own byte vector, in encoder order. Raw pictures and
 * PCM skip the encoder but share the picture filler or the tone function with it. An encoder that
 * is absent or will not open gives an empty result, so callers check the size. Nothing is kept
 * between calls.
 */
#include "fake_media/media_source.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace fake_media {

namespace {

// Takes packets until the encoder returns non-zero, which means either that it wants another frame
// or that a flush is complete. The same loop therefore serves after each frame and at the end.
void drain(AVCodecContext* ctx, AVPacket* pkt, std::vector<Bytes>& out) {
    while (avcodec_receive_packet(ctx, pkt) == 0) {
        // The bytes are copied out because the packet is reused for the next receive.
        out.emplace_back(pkt->data, pkt->data + pkt->size);
        av_packet_unref(pkt);
    }
}

// Rounds and limits before narrowing, since a plain cast would turn 256 into 0. The bounds are
// long because std::clamp needs one type and lround returns long.
uint8_t clampByte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// Fills an I420 picture given as three planes with their strides.
// Fills an I420 picture in the four quarters' colours.
void fillQuadrants(int w, int h, uint8_t* y, int strideY, uint8_t* u, int strideU, uint8_t* v, int strideV) {
    const auto colours = quadrantColours();
    // Picks the quarter from the plane's own size: the lower half adds 2 and the right half adds
    // 1. In a 64x48 plane, row 30 and x 10 give 2 + 0, the third colour.
    auto at = [&](int row, int x, int rows, int cols) {
        return toYuv(colours[(row >= rows / 2 ? 2 : 0) + (x >= cols / 2 ? 1 : 0)]);
    };
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) y[row * strideY + x] = at(row, x, h, w).y;
    for (int row = 0; row < h / 2; ++row)
        for (int x = 0; x < w / 2; ++x) {
            // Chroma planes are half as wide and high, so their own halves are passed. The colour
            // then changes at x 16 of 32, under luma x 32 of 64.
            const Yuv c = at(row, x, h / 2, w / 2);
            u[row * strideU + x] = c.u;
            v[row * strideV + x] = c.v;
        }
}

void fillPicture(const VideoSettings& video, int index, uint8_t* y, int strideY, uint8_t* u, int strideU, uint8_t* v,
                 int strideV) {
    const int w = video.width, h = video.height;
    if (video.solid) {
        const Yuv c = toYuv(*video.solid);
        // Rows are filled one by one because a stride can be larger than the width in frames
        // allocated by FFmpeg.
        for (int row = 0; row < h; ++row) std::memset(y + row * strideY, c.y, w);
        for (int row = 0; row < h / 2; ++row) {
            std::memset(u + row * strideU, c.u, w / 2);
            std::memset(v + row * strideV, c.v, w / 2);
        }
        return;
    }
    // A diagonal ramp that wraps at 256 through the cast. Each step of index shifts it by three
    // pixels, so neighbouring frames differ and the encoder has motion to code.
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) y[row * strideY + x] = uint8_t(x + row + index * 3);
    for (int row = 0; row < h / 2; ++row)
        for (int x = 0; x < w / 2; ++x) {
            u[row * strideU + x] = uint8_t(128 + row + index * 2);
            v[row * strideV + x] = uint8_t(64 + x + index * 5);
        }
}

// Opens the named encoder with the stream's settings and the given private options.
AVCodecContext* openVideoEncoder(const VideoSettings& video) {
    const bool h265 = video.codec == VideoCodec::H265;
    // Chosen by name, not by codec id, because the private options set below belong to these two
    // encoders.
    const AVCodec* codec = avcodec_find_encoder_by_name(h265 ? "libx265" : "libx264");
    if (!codec) return nullptr;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = video.width;
    ctx->height = video.height;
    // One tick is one frame, which lets encodeVideo use the frame number as the time stamp.
    ctx->time_base = AVRational{1, 25};
    ctx->framerate = AVRational{25, 1};
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->gop_size = video.gop;
    // Without B-frames packets leave in display order, so packet i holds picture i. Callers count
    // key frames by that position.
    ctx->max_b_frames = 0;
    ctx->thread_count = 1;
    av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
    av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    // Key frames exactly every `gop` frames, never in between, each one a
    // decoder can start at with its parameter sets in front (as cameras send).
    char params[160];
    if (h265) {
        // x265 takes its key frame rules through its own option string. repeat-headers puts the
        // parameter sets in front of each key frame, without which a decoder could not join at a
        // later one.
        std::snprintf(params, sizeof params,
                      "log-level=error:keyint=%d:min-keyint=%d:scenecut=0:open-gop=0:repeat-headers=1:"
                      "bframes=0:frame-threads=1:pools=none",
                      video.gop, video.gop);
        av_opt_set(ctx->priv_data, "x265-params", params, 0);
    } else {
        std::snprintf(params, sizeof params, "keyint=%d:min-keyint=%d:scenecut=0", video.gop, video.gop);
        av_opt_set(ctx->priv_data, "x264-params", params, 0);
    }
    // Freeing also sets ctx to null, so a failed open returns null just as a missing encoder does.
    // On success the caller owns the context and must free it.
    if (avcodec_open2(ctx, codec, nullptr) < 0) avcodec_free_context(&ctx);
    return ctx;
}

// Encodes `count` audio frames of `samples` samples each, filled by `fill`.
std::vector<Bytes> encodeAudio(AVCodecID id, AVSampleFormat format, int rate, int channels, int samples, int count,
                               const std::function<void(AVFrame*, int)>& fill) {
    std::vector<Bytes> out;
    const AVCodec* codec = avcodec_find_encoder(id);
    if (!codec) return out;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = rate;
    ctx->sample_fmt = format;
    av_channel_layout_default(&ctx->ch_layout, channels);
    ctx->time_base = AVRational{1, rate};
    // Scales with the channels: stereo gets 64000 bit/s. The G.711 encoders need no such setting,
    // as their rate follows from the samples.
    if (id == AV_CODEC_ID_AAC) ctx->bit_rate = 32000L * channels;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return out;
    }
    // AAC dictates its frame length and overrides the caller's. The PCM encoders report 0 here, so
    // the caller's length stands.
    if (ctx->frame_size > 0) samples = ctx->frame_size;
    AVFrame* frame = av_frame_alloc();
    frame->format = ctx->sample_fmt;
    frame->nb_samples = samples;
    av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
    frame->sample_rate = rate;
    av_frame_get_buffer(frame, 0);
    AVPacket* pkt = av_packet_alloc();
    for (int i = 0; i < count; ++i) {
        // The encoder may still hold a reference to the buffer of the previous round. This gives
        // the frame a new buffer in that case, so that filling it cannot change data still waiting
        // to be encoded.
        av_frame_make_writable(frame);
        fill(frame, i);
        // The time base is 1/rate, so stamps count samples: frames of 160 get 0, 160, 320.
        frame->pts = static_cast<int64_t>(i) * samples;
        if (avcodec_send_frame(ctx, frame) == 0) drain(ctx, pkt, out);
    }
    // A null frame ends the input. An encoder with delay, such as AAC, releases its last packets
    // only now, so the number returned need not equal count.
    avcodec_send_frame(ctx, nullptr);
    drain(ctx, pkt, out);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return out;
}

// The 7-byte ADTS header of one AAC-LC frame.
Bytes adtsHeader(int rate, int channels, size_t payload) {
    // The header stores the rate as its position in this table, so the order must not change:
    // 16000 is index 8 and 8000 is index 11.
    static const int rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};
    int index = 11;
    for (int i = 0; i < 13; ++i)
        if (rates[i] == rate) index = i;
    // The stored length includes the header itself and is split over three bytes as 2, 8 and 3
    // bits. A payload of 200 gives 207, stored as 0, 25 and 7, and 25 * 8 + 7 is 207 again.
    const size_t length = payload + 7;
    const int profile = 1;  // AAC-LC, written as object type - 1
    return {0xFF,
            0xF1,
            uint8_t((profile << 6) | (index << 2) | ((channels >> 2) & 1)),
            uint8_t(((channels & 3) << 6) | ((length >> 11) & 3)),
            uint8_t((length >> 3) & 0xFF),
            uint8_t(((length & 7) << 5) | 0x1F),
            0xFC};
}

}  // namespace

Yuv toYuv(Rgb c) {
    const double r = c.r, g = c.g, b = c.b;
    // The factors of the luma row add up to 219 and those of each chroma row to 0. White therefore
    // gives 16 + 219 = 235 with both chroma values at 128, and pure red gives 81, 90, 240.
    return {clampByte(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255.0),
            clampByte(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255.0),
            clampByte(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255.0)};
}

int16_t toneSample(long k, int rate) {
    // Depends only on the absolute sample number, so frames filled with a running number join
    // without a jump in phase.
    return static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440.0 * static_cast<double>(k) / rate));
}

namespace {

std::vector<Bytes> encodeVideo(const VideoSettings& video, int count, bool quadrants) {
    std::vector<Bytes> out;
    AVCodecContext* ctx = openVideoEncoder(video);
    if (!ctx) return out;
    AVFrame* frame = av_frame_alloc();
    frame->format = ctx->pix_fmt;
    frame->width = video.width;
    frame->height = video.height;
    av_frame_get_buffer(frame, 0);
    AVPacket* pkt = av_packet_alloc();
    for (int i = 0; i < count; ++i) {
        // As for audio, the encoder may still refer to the last picture's buffer.
        av_frame_make_writable(frame);
        if (quadrants)
            fillQuadrants(video.width, video.height, frame->data[0], frame->linesize[0], frame->data[1],
                          frame->linesize[1], frame->data[2], frame->linesize[2]);
        else
            fillPicture(video, i, frame->data[0], frame->linesize[0], frame->data[1], frame->linesize[1],
                        frame->data[2], frame->linesize[2]);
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

}  // namespace

std::vector<Bytes> makeVideoFrames(const VideoSettings& video, int count) { return encodeVideo(video, count, false); }

std::vector<Bytes> makeQuadrantFrames(const VideoSettings& video, int count) { return encodeVideo(video, count, true); }

// fillQuadrants indexes this array by twice the lower half plus the right half, so the order is
// the layout.
std::array<Rgb, 4> quadrantColours() { return {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}}; }

std::vector<Bytes> makeH264Frames(int count, int width, int height, int gop) {
    return makeVideoFrames({VideoCodec::H264, width, height, gop, std::nullopt}, count);
}

std::vector<Bytes> makeH265Frames(int count, int width, int height, int gop) {
    return makeVideoFrames({VideoCodec::H265, width, height, gop, std::nullopt}, count);
}

std::vector<Bytes> makeSizeChange(const VideoSettings& a, int countA, const VideoSettings& b, int countB) {
    // Each part comes from an encoder of its own, so the second part opens with a key frame and
    // its own parameter sets whatever the gop of the first. That is what makes the joined stream
    // decodable.
    std::vector<Bytes> out = makeVideoFrames(a, countA);
    std::vector<Bytes> second = makeVideoFrames(b, countB);
    // If either part is missing, nothing is returned, so half a stream cannot pass for a size
    // change. A count of 0 has the same effect.
    if (out.empty() || second.empty()) return {};
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

Bytes makeYuvPicture(int width, int height, int index) {
    // Full-size luma plus two quarter-size chroma planes: 8x4 takes 32 + 8 + 8 = 48 bytes, with U
    // at 32 and V at 40.
    Bytes out(static_cast<size_t>(width) * height * 3 / 2);
    uint8_t* y = out.data();
    uint8_t* u = y + width * height;
    uint8_t* v = u + (width / 2) * (height / 2);
    // Only the size and the absent solid colour matter to fillPicture; the codec and gop just
    // complete the struct.
    fillPicture({VideoCodec::H264, width, height, 1, std::nullopt}, index, y, width, u, width / 2, v, width / 2);
    return out;
}

Bytes makeSolidYuvPicture(int width, int height, Rgb colour) {
    Bytes out(static_cast<size_t>(width) * height * 3 / 2);
    uint8_t* y = out.data();
    uint8_t* u = y + width * height;
    uint8_t* v = u + (width / 2) * (height / 2);
    fillPicture({VideoCodec::H264, width, height, 1, colour}, 0, y, width, u, width / 2, v, width / 2);
    return out;
}

std::vector<Bytes> makeG711Frames(int count, int samples, G711Law law) {
    return encodeAudio(law == G711Law::ALaw ? AV_CODEC_ID_PCM_ALAW : AV_CODEC_ID_PCM_MULAW, AV_SAMPLE_FMT_S16, 8000,
                       1, samples, count, [samples](AVFrame* frame, int i) {
                           auto* s = reinterpret_cast<int16_t*>(frame->data[0]);
                           // Numbering runs on across frames: with 160 samples, frame 1 starts at
                           // sample 160.
                           for (int k = 0; k < samples; ++k) s[k] = toneSample(long(i) * samples + k);
                       });
}

std::vector<Bytes> makePcmFrames(int count, int samples, int rate, int channels) {
    std::vector<Bytes> out;
    for (int i = 0; i < count; ++i) {
        Bytes frame(static_cast<size_t>(samples) * channels * 2);
        for (int k = 0; k < samples; ++k) {
            const int16_t s = toneSample(long(i) * samples + k, rate);
            for (int c = 0; c < channels; ++c) {
                // Bytes are written one at a time, low first, so the result does not depend on the
                // host's byte order.
                frame[(k * channels + c) * 2] = uint8_t(s & 0xFF);
                frame[(k * channels + c) * 2 + 1] = uint8_t((s >> 8) & 0xFF);
            }
        }
        out.push_back(std::move(frame));
    }
    return out;
}

std::vector<Bytes> makeAacFrames(int count, int rate, int channels) {
    // A running count replaces frame number times length, because the encoder decides how many
    // samples a frame has.
    long next = 0;
    std::vector<Bytes> raw = encodeAudio(AV_CODEC_ID_AAC, AV_SAMPLE_FMT_FLTP, rate, channels, 1024, count,
                                         [&next, rate](AVFrame* frame, int) {
                                             for (int k = 0; k < frame->nb_samples; ++k, ++next) {
                                                 // The encoder takes floats from -1 to 1 with a
                                                 // separate plane for each channel, so the 8000 peak
                                                 // becomes about 0.24.
                                                 const float s = toneSample(next, rate) / 32768.0f;
                                                 for (int c = 0; c < frame->ch_layout.nb_channels; ++c)
                                                     reinterpret_cast<float*>(frame->data[c])[k] = s;
                                             }
                                         });
    std::vector<Bytes> out;
    for (const Bytes& f : raw) {
        // The encoder's packets are bare AAC. The header needs their size, so it can only be built
        // after encoding.
        Bytes framed = adtsHeader(rate, channels, f.size());
        framed.insert(framed.end(), f.begin(), f.end());
        out.push_back(std::move(framed));
    }
    return out;
}

}  // namespace fake_media
