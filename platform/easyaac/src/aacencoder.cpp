/*
 * Turns gathered samples into AAC frames with ADTS headers, using FFmpeg. create checks the
 * parameters and open prepares the codec, the sample converter and one reusable frame. encode then
 * appends input to the gatherer, lets fillPacket feed the codec until a packet comes out, and
 * writes header and payload. At most one packet leaves per call, and further samples wait in the
 * gatherer. The header fields are read once, in open, from the codec's own configuration bytes.
 */
#include "aacencoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/common.h>
#include <libswresample/swresample.h>
}

#include <cerrno>
#include <cstring>

#include "easyaac/easyaac.h"

namespace easyaac {

namespace {

constexpr int kFrameSamples = 1024;
constexpr int kAdtsHeaderSize = 7;

// The MPEG-4 sampling rates an ADTS header can name by index.
constexpr int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};

bool isTableRate(int rate) {
    for (int r : kRates)
        if (r == rate) return true;
    return false;
}

// The layouts of AAC's channel configurations 1 to 7 (7 is eight channels);
// FFmpeg's default layout for three channels (2.1) is none of them. 0: none.
uint64_t aacLayoutMask(int channels) {
    static const uint64_t masks[] = {AV_CH_LAYOUT_MONO,         AV_CH_LAYOUT_STEREO,       AV_CH_LAYOUT_SURROUND,
                                     AV_CH_LAYOUT_4POINT0,      AV_CH_LAYOUT_5POINT0_BACK, AV_CH_LAYOUT_5POINT1_BACK,
                                     AV_CH_LAYOUT_7POINT1};
    // The number of bits set in a mask is its number of channels: 6 finds 5.1. No entry has seven,
    // so 7 passes the range check in create and is refused in open.
    for (uint64_t mask : masks)
        if (av_popcount64(mask) == channels) return mask;
    return 0;
}

}  // namespace

std::unique_ptr<AacEncoder> AacEncoder::create(int inputCodec, int channels, int sampleRate, int bits) {
    if (inputCodec < EASY_AAC_INPUT_G711U || inputCodec > EASY_AAC_INPUT_PCM16) return nullptr;
    if (bits != 16 || channels < 1 || channels > 8 || !isTableRate(sampleRate)) return nullptr;
    std::unique_ptr<AacEncoder> encoder(new AacEncoder(inputCodec, channels));
    if (!encoder->open(sampleRate)) return nullptr;
    return encoder;
}

AacEncoder::AacEncoder(int inputCodec, int channels)
    : channels_(channels), gatherer_(inputCodec, channels, kFrameSamples) {}

// Also runs when open stopped midway; FFmpeg's free functions accept a pointer that is still null.
AacEncoder::~AacEncoder() {
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    swr_free(&swr_);
    avcodec_free_context(&ctx_);
}

bool AacEncoder::open(int sampleRate) {
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (codec == nullptr) return false;
    ctx_ = avcodec_alloc_context3(codec);
    if (ctx_ == nullptr) return false;
    ctx_->sample_rate = sampleRate;
    ctx_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    ctx_->profile = FF_PROFILE_AAC_LOW;
    const uint64_t mask = aacLayoutMask(channels_);
    if (mask == 0 || av_channel_layout_from_mask(&ctx_->ch_layout, mask) < 0) return false;
    // One tick per sample, so timestamps count samples and grow by 1024 per frame.
    ctx_->time_base = AVRational{1, sampleRate};
    // Low rates get fewer bits; the encoder refuses more than a frame can carry.
    ctx_->bit_rate = static_cast<int64_t>(channels_) * (sampleRate * 4 < 64000 ? sampleRate * 4 : 64000);
    ctx_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;  // the AudioSpecificConfig the ADTS header is made from
    // The gatherer was built for 1024 samples before the codec was opened, so another frame size
    // cannot be served.
    if (avcodec_open2(ctx_, codec, nullptr) < 0 || ctx_->frame_size != kFrameSamples) return false;
    if (ctx_->extradata == nullptr || ctx_->extradata_size < 2) return false;
    // Five bits of object type, four of rate index, four of channel configuration. Bytes 0x12 0x10
    // give type 2, index 4 (44100 Hz) and configuration 2 (stereo).
    objectType_ = static_cast<uint8_t>(ctx_->extradata[0] >> 3);
    rateIndex_ = static_cast<uint8_t>(((ctx_->extradata[0] & 7) << 1) | (ctx_->extradata[1] >> 7));
    channelConfig_ = static_cast<uint8_t>((ctx_->extradata[1] >> 3) & 0x0F);
    // Configuration 0 would need a program config element, which ADTS frames of ours do not carry.
    if (objectType_ != 2 || rateIndex_ > 12 || channelConfig_ == 0 || channelConfig_ > 7) return false;

    // Rate and layout are the same on both sides; only interleaved 16-bit samples become planar
    // floats. So 1024 samples in give 1024 out, which fillPacket insists on.
    if (swr_alloc_set_opts2(&swr_, &ctx_->ch_layout, AV_SAMPLE_FMT_FLTP, sampleRate, &ctx_->ch_layout,
                            AV_SAMPLE_FMT_S16, sampleRate, 0, nullptr) < 0 ||
        swr_init(swr_) < 0)
        return false;
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (frame_ == nullptr || packet_ == nullptr) return false;
    frame_->format = AV_SAMPLE_FMT_FLTP;
    frame_->nb_samples = kFrameSamples;
    frame_->sample_rate = sampleRate;
    if (av_channel_layout_copy(&frame_->ch_layout, &ctx_->ch_layout) < 0) return false;
    // The buffer size follows from format, sample count and layout, so these must be set first.
    return av_frame_get_buffer(frame_, 0) == 0;
}

// Asks for a packet before sending anything, and feeds a frame only when the codec wants more
// input. The codec may take several frames before its first packet, hence the loop. False means
// either too few samples or an error.
bool AacEncoder::fillPacket() {
    for (;;) {
        const int received = avcodec_receive_packet(ctx_, packet_);
        if (received == 0) return true;
        if (received != AVERROR(EAGAIN) || !gatherer_.hasFrame()) return false;
        // The encoder may still hold the previous frame's buffer.
        if (av_frame_make_writable(frame_) < 0) return false;
        const int16_t* samples = gatherer_.takeFrame();
        const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(samples)};
        if (swr_convert(swr_, frame_->data, kFrameSamples, source, kFrameSamples) != kFrameSamples) return false;
        frame_->pts = nextPts_;
        nextPts_ += kFrameSamples;
        if (avcodec_send_frame(ctx_, frame_) < 0) return false;
    }
}

int AacEncoder::encode(const uint8_t* in, unsigned length, uint8_t* out, unsigned capacity) {
    // Input is taken in before anything else, so it is kept even when the call returns 0.
    gatherer_.append(in, length);
    if (!packetReady_) packetReady_ = fillPacket();
    if (!packetReady_) return 0;
    packetReady_ = false;
    const unsigned total = static_cast<unsigned>(packet_->size) + kAdtsHeaderSize;
    // 13 bits of frame length; the encoder never makes more than 768 bytes per channel.
    if (packet_->size <= 0 || total > capacity || total > 0x1FFF) {
        // A packet that does not fit is dropped, and the caller gets the same 0 as for no frame
        // yet.
        av_packet_unref(packet_);
        return 0;
    }
    out[0] = 0xFF;
    out[1] = 0xF1;  // MPEG-4, no CRC
    // Type 2, rate index 4 and two channels give 0x50 here and 0x80 in the top bits of the next
    // byte. The length includes the header and is spread over three bytes: 371 gives 0, 0x2E and
    // 0x7F.
    out[2] = static_cast<uint8_t>(((objectType_ - 1) << 6) | (rateIndex_ << 2) | (channelConfig_ >> 2));
    out[3] = static_cast<uint8_t>(((channelConfig_ & 3) << 6) | (total >> 11));
    out[4] = static_cast<uint8_t>((total >> 3) & 0xFF);
    out[5] = static_cast<uint8_t>(((total & 7) << 5) | 0x1F);
    out[6] = 0xFC;  // buffer fullness "variable", one raw data block
    std::memcpy(out + kAdtsHeaderSize, packet_->data, static_cast<size_t>(packet_->size));
    // The payload has been copied, so the packet can be emptied for the next receive.
    av_packet_unref(packet_);
    return static_cast<int>(total);
}

}  // namespace easyaac
