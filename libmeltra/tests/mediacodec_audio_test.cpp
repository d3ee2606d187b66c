// G.711 through MediaCodec: decoding against FFmpeg's own decoder with frames
// that grow, the talk encoder's block sizes and bytes, the registries'
// refusal of a context twice, and the wrapper's lines.
#include <gtest/gtest.h>

#include <cstring>

#include <tarvlog/captureappender.h>

#include "core_codec/ffmpeg_codec.h"
#include "core_codec/mediacodec.h"
#include "fake_media/media_check.h"
#include "fake_media/media_source.h"

namespace {

using fake_media::Bytes;
using fake_media::G711Law;

// The defaults, 8000 and one channel, serve every test here except the stereo one, which passes
// both values itself.
adec_param_s audioParam(int codec, int rate = 8000, int channels = 1) { return {codec, rate, 16, channels}; }

// Copies the samples out, so the result does not depend on the frame's buffer staying unchanged.
// The frame's size counts bytes: 320 bytes give 160 samples, and an odd last byte would be dropped
// by the division. The memcpy also avoids reading the byte buffer through a pointer of another
// type.
std::vector<int16_t> samplesOf(const audio_frame_s& a) {
    std::vector<int16_t> out(a.size / 2);
    std::memcpy(out.data(), a.data, out.size() * 2);
    return out;
}

TEST(MediaCodecAudio, G711DecodesLikeFfmpegAsFramesGrow) {
    struct Row {
        G711Law law;
        int codec;
    };
    for (const Row& row : {Row{G711Law::ALaw, FFMPEG_CODEC_G711A}, Row{G711Law::MuLaw, FFMPEG_CODEC_G711U}}) {
        SCOPED_TRACE(row.codec);
        MediaCodec m;
        ASSERT_TRUE(m.createAudioDecoder(audioParam(row.codec)));
        // Moves on by one with each frame, so a time left over from the frame before would fail
        // the comparison.
        uint64_t pts = 5;
        // Each frame larger than every one before it makes the buffer grow.
        for (int samples : {160, 320, 1600, 80, 4000, 1}) {
            SCOPED_TRACE(samples);
            // G.711 holds one byte per sample, so the sample count also serves as the byte length
            // passed to the decoder.
            const std::vector<Bytes> frames = fake_media::makeG711Frames(1, samples, row.law);
            ASSERT_EQ(frames.size(), 1u);
            audio_frame_s a;
            ASSERT_TRUE(m.decodeAudioFrame(frames[0].data(), samples, pts, &a));
            // Two bytes come out for each byte in: 160 give 320. The short frames after long ones,
            // 80 after 1600 and 1 after 4000, show that the size follows the current frame and not
            // the largest buffer so far.
            EXPECT_EQ(a.size, uint32_t(samples) * 2);
            EXPECT_EQ(a.pts, pts);
            EXPECT_EQ(samplesOf(a), fake_media::decodeG711(frames[0], row.law));
            ++pts;
        }
        m.destroyAudioDecoder();
        EXPECT_TRUE(m.isAudioDecoderNull());
    }
}

TEST(MediaCodecAudio, StereoG711GivesInterleavedSamplesOfBothChannels) {
    MediaCodec m;
    ASSERT_TRUE(m.createAudioDecoder(audioParam(FFMPEG_CODEC_G711A, 16000, 2)));
    const std::vector<Bytes> frames = fake_media::makeG711Frames(1, 640, G711Law::ALaw);
    ASSERT_EQ(frames.size(), 1u);
    audio_frame_s a;
    ASSERT_TRUE(m.decodeAudioFrame(frames[0].data(), 640, 1, &a));
    // The size depends on the bytes given, not on the channels: 640 bytes become 640 samples, 320
    // for each channel, in 1280 bytes.
    EXPECT_EQ(a.size, 1280u);
    EXPECT_EQ(samplesOf(a), fake_media::decodeG711(frames[0], G711Law::ALaw));
    // An odd length leaves the half sample out.
    ASSERT_TRUE(m.decodeAudioFrame(frames[0].data(), 641 - 2, 2, &a));
    // The length passed is 639, which holds 319 whole pairs; 638 samples of two bytes make 1276.
    EXPECT_EQ(a.size, 1276u);
    m.destroyAudioDecoder();
}

TEST(MediaCodecAudio, TheTalkEncoderTakes640ByteBlocksAndGives320ByteG711) {
    struct Row {
        int codec;
        G711Law law;
    };
    for (const Row& row : {Row{FFMPEG_CODEC_G711A, G711Law::ALaw}, Row{FFMPEG_CODEC_G711U, G711Law::MuLaw}}) {
        SCOPED_TRACE(row.codec);
        MediaCodec m;
        unsigned block = 0;
        ASSERT_TRUE(m.createAudioEncoder(audioParam(row.codec), &block));
        // 640 bytes are 320 samples of two bytes, or 40 ms at 8000 samples a second; the times
        // passed below also advance by 40 a block.
        EXPECT_EQ(block, 640u);
        const std::vector<Bytes> pcm = fake_media::makePcmFrames(5, 320);
        const std::vector<Bytes> reference = fake_media::makeG711Frames(5, 320, row.law);
        // Checked before the loop, which indexes the reference by the PCM block's number.
        ASSERT_EQ(reference.size(), 5u);
        for (size_t i = 0; i < pcm.size(); ++i) {
            audio_frame_s a;
            ASSERT_TRUE(m.encodeAudioFrame(pcm[i].data(), int(pcm[i].size()), 40 * i, &a));
            EXPECT_EQ(a.pts, 40 * i);
            ASSERT_EQ(a.size, 320u);
            EXPECT_EQ(Bytes(a.data, a.data + a.size), reference[i]) << "block " << i;
        }
        // Capturing starts only after the good blocks, so the counts below belong to the one
        // refused block.
        ScopedLogCapture log({"meltr"});
        audio_frame_s a;
        // One byte short is refused rather than padded, and it leaves two lines: the codec layer
        // names the expected size, the wrapper reports the failure.
        EXPECT_FALSE(m.encodeAudioFrame(pcm[0].data(), 639, 0, &a));
        EXPECT_EQ(log->count("(ffpg) pcm block of 639 bytes, expected 640", Logger::Error), 1);
        EXPECT_EQ(log->count("(mdcdc) encode audio frame fail 639", Logger::Error), 1);
        m.destroyAudioEncoder();
    }
}

TEST(MediaCodecAudio, RefusedCodecsAndMisuse) {
    ScopedLogCapture log({"meltr"});
    MediaCodec m;
    for (int codec : {35, 0, 1}) {
        EXPECT_FALSE(m.createAudioDecoder(audioParam(codec)));
        EXPECT_FALSE(m.createAudioEncoder(audioParam(codec), nullptr));
        // Two for each codec, one from the decoder and one from the encoder. The wrapper's own
        // lines name no codec, so they are counted after the loop, three of each kind.
        EXPECT_EQ(log->count(QString("(ffpg) codec %1 is not supported").arg(codec), Logger::Error), 2);
    }
    EXPECT_EQ(log->count("(mdcdc) create audio decoder fail", Logger::Error), 3);
    EXPECT_EQ(log->count("(mdcdc) create audio encoder fail", Logger::Error), 3);
    audio_frame_s a;
    const uint8_t bytes[640] = {};
    // The refused creations above left no decoder behind, so this call meets the null check and
    // not a half-made context.
    EXPECT_FALSE(m.decodeAudioFrame(bytes, 10, 0, &a));
    EXPECT_EQ(log->count("(mdcdc) audio decoder is null", Logger::Warning), 1);
    EXPECT_FALSE(m.encodeAudioFrame(bytes, 640, 0, &a));
    EXPECT_EQ(log->count("(mdcdc) audio encoder is null", Logger::Warning), 1);

    ASSERT_TRUE(m.createAudioDecoder(audioParam(FFMPEG_CODEC_G711U)));
    // The existing decoder blocks a second one even for another codec; it has to be destroyed
    // first.
    EXPECT_FALSE(m.createAudioDecoder(audioParam(FFMPEG_CODEC_G711A)));
    EXPECT_EQ(log->count("(mdcdc) audio decoder already exist", Logger::Warning), 1);
    // An empty frame fails with a warning, whereas a failed encode is logged as an error.
    EXPECT_FALSE(m.decodeAudioFrame(bytes, 0, 0, &a));
    EXPECT_EQ(log->count("(mdcdc) decode audio frame fail 0", Logger::Warning), 1);
    ASSERT_TRUE(m.createAudioEncoder(audioParam(FFMPEG_CODEC_G711A), nullptr));
    EXPECT_FALSE(m.createAudioEncoder(audioParam(FFMPEG_CODEC_G711A), nullptr));
    EXPECT_EQ(log->count("(mdcdc) audio encoder already exist", Logger::Warning), 1);
    m.destroyAudioDecoder();
    m.destroyAudioEncoder();
    // One line for each context that was really created; the refused creations add none.
    EXPECT_EQ(log->count("(ffpg) destroy audio decoder", Logger::Debug), 1);
    EXPECT_EQ(log->count("(ffpg) destroy audio encoder", Logger::Debug), 1);
}

TEST(CodecRegistries, AContextIsRegisteredOnce) {
    ScopedLogCapture log({"meltr"});
    vdec_param_s vp{};
    vp.codec = FFMPEG_CODEC_H264;
    vdec_handle_s* video = ffmpeg_create_video_decoder(&vp);
    const adec_param_s ap = audioParam(FFMPEG_CODEC_G711A);
    adec_handle_s* audio = ffmpeg_create_audio_decoder(&ap);
    aenc_handle_s* encoder = ffmpeg_create_audio_encoder(&ap, nullptr);
    ASSERT_NE(video, nullptr);
    ASSERT_NE(audio, nullptr);
    ASSERT_NE(encoder, nullptr);
    EXPECT_EQ(log->count("(ffpg) create video decoder", Logger::Debug), 1);
    EXPECT_EQ(log->count("(ffpg) create audio decoder", Logger::Debug), 1);
    EXPECT_EQ(log->count("(ffpg) create audio encoder", Logger::Debug), 1);

    // Creating a handle has already registered it, so adding it again by hand must return -1.
    EXPECT_EQ(add_video_decoder(video), -1);
    EXPECT_EQ(add_audio_decoder(audio), -1);
    EXPECT_EQ(add_audio_encoder(encoder), -1);
    // The video registry warns where the two audio registries log errors, hence one " was existed"
    // line at the first level and two at the second.
    EXPECT_EQ(log->count("(ffpg) decoder 0x", Logger::Warning), 1);
    EXPECT_EQ(log->count(" was existed", Logger::Warning), 1);
    EXPECT_EQ(log->count("(ffpg) audio decoder 0x", Logger::Error), 1);
    EXPECT_EQ(log->count("(ffpg) audio encoder 0x", Logger::Error), 1);
    EXPECT_EQ(log->count(" was existed", Logger::Error), 2);

    // After its destruction a handle's context is free again: a new one registers.
    ffmpeg_destroy_video_decoder(video);
    ffmpeg_destroy_audio_decoder(audio);
    ffmpeg_destroy_audio_encoder(encoder);
    // The allocator may hand out the address just freed, and an entry left in the registry would
    // then refuse the new context.
    audio = ffmpeg_create_audio_decoder(&ap);
    ASSERT_NE(audio, nullptr);
    ffmpeg_destroy_audio_decoder(audio);
}

}  // namespace
