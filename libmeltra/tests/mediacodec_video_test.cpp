// Video decoding through MediaCodec and the C layer with real H.264 and H.265
// streams: time stamps, colours in the planes and in RGB, the hardware
// choice for each device name, refused codecs, packets before the first
// picture, size changes and the surface records of hardware decoders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <tarvlog/captureappender.h>

#include "core_codec/ffmpeg_handles.h"
#include "core_codec/ffmpeg_video_decoder.h"
#include "core_videobase/hw_surface.h"
#include "core_codec/hwdecodesolution.h"
#include "core_codec/mediacodec.h"
#include "fake_media/media_source.h"
#include "support/hwdevice.h"

namespace {

using fake_media::Bytes;
using fake_media::Rgb;
using fake_media::VideoCodec;
using fake_media::VideoSettings;

int codecNumber(VideoCodec c) { return c == VideoCodec::H265 ? FFMPEG_CODEC_H265 : FFMPEG_CODEC_H264; }

// Value-initialising the record clears every byte, and the copy takes at most one byte less than
// the array holds, so the name stays terminated even when it is too long and gets cut. A width and
// height of 0 leave the size to the stream; several tests below create their decoder that way and
// still expect the right picture size.
vdec_param_s param(int codec, const char* hardware, int width = 0, int height = 0) {
    vdec_param_s p{};
    p.codec = codec;
    p.width = width;
    p.height = height;
    std::strncpy(p.hardware, hardware, sizeof p.hardware - 1);
    return p;
}

vdec_handle_s* createHandle(const vdec_param_s& p) { return ffmpeg_create_video_decoder(&p); }

// A MediaCodec whose video decoder goes with it.
struct VideoDecoder {
    // The result is kept instead of asserted here because gtest's fatal assertions cannot be used
    // in a constructor. Each test that decodes checks created first.
    explicit VideoDecoder(const vdec_param_s& p) { created = codec.createVideoDecoder(p); }
    ~VideoDecoder() { codec.destroyVideoDecoder(); }
    bool decode(const Bytes& frame, bool key, uint64_t pts, yuv_frame_s* yuv, rgb_frame_s* rgb) {
        return codec.decodeVideoFrame(frame.data(), static_cast<int>(frame.size()), key ? 1 : 0, pts, yuv, rgb);
    }
    MediaCodec codec;
    bool created = false;
};

// A non-fatal check, so one wrong channel does not hide the values of the others.
void expectNear(int actual, int wanted, int tolerance, const char* what) {
    EXPECT_LE(std::abs(actual - wanted), tolerance) << what << ": " << actual << " for " << wanted;
}

// The fatal check on the pointer leaves only this helper, not the calling test. The sample is the
// middle pixel, three bytes each in the order red, green, blue: at 64x48 that is row 24, bytes 96
// to 98.
void expectRgb(const rgb_frame_s& rgb, Rgb colour) {
    ASSERT_NE(rgb.data, nullptr);
    const uint8_t* p = rgb.data + (rgb.height / 2) * rgb.linesize + (rgb.width / 2) * 3;
    expectNear(p[0], colour.r, 3, "red");
    expectNear(p[1], colour.g, 3, "green");
    expectNear(p[2], colour.b, 3, "blue");
    // The blue byte of the last pixel is the last byte of the picture, at 64x48 row 47, byte 191.
    // A conversion that stops short of the right or lower edge shows up here while the middle
    // still looks right.
    const uint8_t* corner = rgb.data + (rgb.height - 1) * rgb.linesize + (rgb.width - 1) * 3;
    expectNear(corner[2], colour.b, 3, "blue at the last pixel");
}

// The parts of an Annex B unit before its first picture slice (parameter
// sets and messages) and from there on.
std::pair<Bytes, Bytes> splitParameterSets(VideoCodec codec, const Bytes& unit) {
    // The bound is written as a sum because size() - 3 would wrap around for units shorter than
    // three bytes. It also guarantees that the header byte after the start code can be read.
    for (size_t i = 0; i + 3 < unit.size(); ++i) {
        if (unit[i] != 0 || unit[i + 1] != 0 || unit[i + 2] != 1) continue;
        // H.265 keeps the unit type in the six bits below the top bit, H.264 in the low five. A
        // header byte of 0x26 gives (0x26 >> 1) & 0x3F = 19 in H.265, and 0x65 & 0x1F = 5 in
        // H.264, both IDR slices.
        const int type = codec == VideoCodec::H265 ? (unit[i + 3] >> 1) & 0x3F : unit[i + 3] & 0x1F;
        // In H.265 all types below 32 carry picture data, and parameter sets start at 32. In H.264
        // type 5 is a slice of an IDR picture and type 1 a slice of any other.
        const bool slice = codec == VideoCodec::H265 ? type < 32 : (type == 1 || type == 5);
        if (!slice) continue;
        // A four-byte start code matches one byte late, at its second zero. Stepping back puts the
        // leading zero with the slice: 00 00 00 01 at offset 40 matches at i = 41 and the cut
        // falls at 40.
        const size_t start = i > 0 && unit[i - 1] == 0 ? i - 1 : i;
        return {Bytes(unit.begin(), unit.begin() + static_cast<long>(start)),
                Bytes(unit.begin() + static_cast<long>(start), unit.end())};
    }
    // Without a slice the whole unit counts as parameter sets and the second part is empty.
    return {unit, {}};
}

// Holds no state; it only carries the codec, so each TEST_P below runs once for H.264 and once for
// H.265.
class MediaCodecVideo : public ::testing::TestWithParam<VideoCodec> {};

constexpr size_t kRgbTail = FFMPEG_RGB_TAIL;

TEST_P(MediaCodecVideo, EveryPictureKeepsItsPacketsTimeStamp) {
    const VideoCodec c = GetParam();
    const std::vector<Bytes> frames = fake_media::makeVideoFrames({c, 160, 120, 10, std::nullopt}, 30);
    ASSERT_EQ(frames.size(), 30u);
    VideoDecoder d(param(codecNumber(c), "none", 160, 120));
    ASSERT_TRUE(d.created);
    for (size_t i = 0; i < frames.size(); ++i) {
        yuv_frame_s yuv;
        // The base does not fit in 32 bits, so a stamp cut short on its way through the decoder
        // would not compare equal. The stamps are 40 apart, which makes the last one
        // 1700000001160.
        const uint64_t pts = 1700000000000ull + 40 * i;
        // Each packet has to give its own picture in the same call; a decoder that held pictures
        // back would fail on the first frame. The null RGB pointer asks for the planes alone.
        ASSERT_TRUE(d.decode(frames[i], i % 10 == 0, pts, &yuv, nullptr)) << "frame " << i;
        EXPECT_EQ(yuv.pts, pts);
        EXPECT_EQ(yuv.width, 160);
        EXPECT_EQ(yuv.height, 120);
        // Rows may be padded, so the line sizes are only bounded from below: 160 bytes of luma
        // and, with chroma at half the width, 80 for each chroma plane.
        EXPECT_GE(yuv.linesize0, 160);
        EXPECT_GE(yuv.linesize1, 80);
        EXPECT_NE(yuv.data[2], nullptr);
    }
}

TEST_P(MediaCodecVideo, ASolidColourComesBackInThePlanesAndInRgb) {
    const VideoCodec c = GetParam();
    const Rgb colour{200, 30, 40};
    const fake_media::Yuv yuvColour = fake_media::toYuv(colour);
    const std::vector<Bytes> frames = fake_media::makeVideoFrames({c, 64, 48, 5, colour}, 6);
    ASSERT_EQ(frames.size(), 6u);
    // Neither a hardware name nor a size is given, so the 64x48 checked below has to come from the
    // stream.
    VideoDecoder d(param(codecNumber(c), ""));
    ASSERT_TRUE(d.created);
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        yuv_frame_s yuv;
        rgb_frame_s rgb;
        ASSERT_TRUE(d.decode(frames[i], i % 5 == 0, i, &yuv, &rgb));
        // The middle of the picture is row 24, column 32 in luma. The chroma planes have half the
        // size each way, so the same spot is row 12, column 16 there. V is read with linesize1
        // because it shares the row length of U.
        expectNear(yuv.data[0][24 * yuv.linesize0 + 32], yuvColour.y, 3, "Y");
        expectNear(yuv.data[1][12 * yuv.linesize1 + 16], yuvColour.u, 3, "U");
        expectNear(yuv.data[2][12 * yuv.linesize1 + 16], yuvColour.v, 3, "V");
        EXPECT_EQ(rgb.width, 64);
        EXPECT_EQ(rgb.height, 48);
        EXPECT_GE(rgb.linesize, 64 * 3);
        EXPECT_EQ(rgb.pts, i);
        expectRgb(rgb, colour);
    }
}

TEST_P(MediaCodecVideo, ASizeChangeWithoutANewDecoderGivesRgbOfTheNewSize) {
    const VideoCodec c = GetParam();
    const Rgb red{200, 30, 40}, blue{20, 40, 220};
    const std::vector<Bytes> frames =
        fake_media::makeSizeChange({c, 64, 48, 4, red}, 4, {c, 160, 96, 4, blue}, 4);
    ASSERT_EQ(frames.size(), 8u);
    // One decoder without a preset size serves both halves of the stream; creating a second one at
    // the change would defeat the test.
    VideoDecoder d(param(codecNumber(c), "none"));
    ASSERT_TRUE(d.created);
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        yuv_frame_s yuv;
        rgb_frame_s rgb;
        // Frames 0 and 4 are the key frames, and frame 4 is the first at 160x96. The picture and
        // its RGB must have the new size in that very call, with no frame lost in between.
        ASSERT_TRUE(d.decode(frames[i], i % 4 == 0, i, &yuv, &rgb));
        const bool second = i >= 4;
        EXPECT_EQ(yuv.width, second ? 160 : 64);
        EXPECT_EQ(rgb.width, second ? 160 : 64);
        EXPECT_EQ(rgb.height, second ? 96 : 48);
        // The last-pixel check matters most after the change: with a converter still set to 64x48,
        // the pixel at row 95, column 159 would not be blue.
        expectRgb(rgb, second ? blue : red);
    }
}

TEST_P(MediaCodecVideo, PacketsBeforeTheFirstPictureGiveNoneAndAnInfoLine) {
    const VideoCodec c = GetParam();
    const std::vector<Bytes> frames = fake_media::makeVideoFrames({c, 64, 48, 5, std::nullopt}, 3);
    ASSERT_EQ(frames.size(), 3u);
    // Parameter sets on their own; the H.264 decoder refuses a packet without
    // a picture in it, so there they come with a frame that needs the
    // pictures before it, as when a stream is joined after its key frame.
    Bytes joined = splitParameterSets(c, frames[0]).first;
    // An empty first part would mean that no parameter sets were found, and the decode below would
    // then test an empty packet instead.
    ASSERT_FALSE(joined.empty());
    if (c == VideoCodec::H264) joined.insert(joined.end(), frames[1].begin(), frames[1].end());
    VideoDecoder d(param(codecNumber(c), "none"));
    ASSERT_TRUE(d.created);
    // Capturing starts after the decoder is created, so the counts below cover the decode calls
    // alone.
    ScopedLogCapture log({"meltr"});
    yuv_frame_s yuv;
    EXPECT_FALSE(d.decode(joined, false, 1, &yuv, nullptr));
    // EAGAIN is FFmpeg's way of asking for more input, so it is expected at Info level here; the
    // refusal itself is the single warning from the layer above.
    EXPECT_EQ(log->count(QString("(ffpg) avcodec_receive_frame failed with %1").arg(AVERROR(EAGAIN)), Logger::Info), 1)
        << log->messages().join("\n").toStdString();
    EXPECT_EQ(log->count("(mdcdc) video decoder fail (", Logger::Warning), 1);
    // After a failed call the frame must hold no plane, so a caller can tell it from a picture.
    EXPECT_EQ(yuv.data[0], nullptr);
    // The next key frame starts the pictures.
    EXPECT_TRUE(d.decode(frames[0], true, 2, &yuv, nullptr));
    EXPECT_EQ(yuv.pts, 2u);
    // The same frame that gave no picture for H.264 above decodes now, because the key frame it
    // refers to has gone in first.
    EXPECT_TRUE(d.decode(frames[1], false, 3, &yuv, nullptr));
    EXPECT_EQ(yuv.pts, 3u);
}

// The generator gives the tests readable suffixes. gtest accepts only letters, digits and
// underscores there, and each name must be unique.
INSTANTIATE_TEST_SUITE_P(BothCodecs, MediaCodecVideo, ::testing::Values(VideoCodec::H264, VideoCodec::H265),
                         [](const ::testing::TestParamInfo<VideoCodec>& info) {
                             return std::string(info.param == VideoCodec::H265 ? "H265" : "H264");
                         });

TEST(MediaCodecVideoHardware, EachDeviceNameGivesItsDecoder) {
    // What is expected of the dxva2 row depends on whether this machine can open a VAAPI device,
    // so the test asks once and passes either way.
    const bool device = meltra_test::vaapiDeviceOpens();
    struct Row {
        const char* name;
        bool hardwareColumn;        // pictures as surface records
        const char* line;           // an (ffpg) line expected, or ""
        Logger::LogLevel level;
    };
    // An unknown name or one the decoder does not support falls back to software with a warning.
    // Only dxva2 gives surface records, and it does so even when its device fails to open, with an
    // error line in that case.
    const Row rows[] = {
        {"none", false, "(ffpg) use soft h264 decoder", Logger::Debug},
        {"", false, "(ffpg) use soft h264 decoder", Logger::Debug},
        {"dxva2", true, device ? "" : "(ffpg) av_hwdevice_ctx_create failed with", Logger::Error},
        {"opencl", false, "(ffpg) h264 decoder does not support device opencl", Logger::Warning},
        {"foo", false, "(ffpg) find no h264 decoder support device foo", Logger::Warning},
    };
    const std::vector<Bytes> frames = fake_media::makeH264Frames(3, 64, 48, 3);
    ASSERT_EQ(frames.size(), 3u);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedLogCapture log({"meltr"});
        vdec_handle_s* h = createHandle(param(FFMPEG_CODEC_H264, row.name, 64, 48));
        ASSERT_NE(h, nullptr);
        // An empty line means nothing is checked in the log, as for dxva2 when a device opens.
        if (*row.line) {
            EXPECT_EQ(log->count(row.line, row.level), 1);
        }
        const bool attached = h->ctx->hw_device_ctx != nullptr;
        EXPECT_EQ(attached, row.hardwareColumn && device);
        // The format callback is installed exactly when a device is attached. Without one the
        // decoder has to choose its software format by itself.
        EXPECT_EQ(h->ctx->get_format == get_hw_format, attached);
        // The hardware format is set by the device name, not by the device opening, so it can be
        // present while hw_device_ctx is null.
        EXPECT_EQ(h->hwPixFmt != -1, row.hardwareColumn);
        for (size_t i = 0; i < frames.size(); ++i) {
            yuv_frame_s yuv;
            ASSERT_EQ(ffmpeg_decoder_video_frame(h, frames[i].data(), int(frames[i].size()), i == 0, i, &yuv, nullptr), 0);
            // A surface record is recognised by a null second plane together with a luma line size
            // of 0; software pictures have both set.
            EXPECT_EQ(yuv.data[1] == nullptr && yuv.linesize0 == 0, row.hardwareColumn);
            if (row.hardwareColumn) {
                // The pointer leads into the handle itself, so the record must not be used after
                // the handle is destroyed.
                EXPECT_EQ(yuv.data[0], reinterpret_cast<uint8_t*>(&h->surface));
            }
        }
        EXPECT_EQ(ffmpeg_destroy_video_decoder(h), 0);
    }
}

TEST(MediaCodecVideoHardware, AHardwareDecoderWithoutADeviceHandsOutSurfacesOfTheSoftwarePicture) {
    // The probe says yes, as it would on a machine with a decoding device.
    struct Yes : HwDecodeProbe {
        // Every size asked for is reported as found, so the answer does not depend on which sizes
        // the table asks about.
        bool probe(const QList<QSize>& sizes, const Found& found) override {
            for (const QSize& s : sizes) found("H264", s);
            return true;
        }
    };
    // The table is process-wide. Answers left by earlier tests are cleared first, so the yes below
    // can only come from this probe.
    HwDecodeSolution::clearSolutions();
    HwDecodeSolution::setProbe(std::make_shared<Yes>());
    EXPECT_TRUE(HwDecodeSolution::isSupported("H264", 96, 64, 1));
    // Probe and answers are taken back before the decoder is created, so the made-up yes does not
    // stay behind for later tests.
    HwDecodeSolution::setProbe(nullptr);
    HwDecodeSolution::clearSolutions();

    const Rgb colour{30, 160, 90};
    const fake_media::Yuv yuvColour = fake_media::toYuv(colour);
    const std::vector<Bytes> frames = fake_media::makeVideoFrames({VideoCodec::H264, 96, 64, 4, colour}, 5);
    ASSERT_EQ(frames.size(), 5u);
    VideoDecoder d(param(FFMPEG_CODEC_H264, "dxva2", 96, 64));
    ASSERT_TRUE(d.created);
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        yuv_frame_s yuv;
        rgb_frame_s rgb;
        // RGB is asked for only with frames 0, 2 and 4, which covers surfaces with and without a
        // conversion in one run. The stamps start at 100 so that they differ from the frame index.
        ASSERT_TRUE(d.decode(frames[i], i % 4 == 0, 100 + i, &yuv, i % 2 == 0 ? &rgb : nullptr));
        EXPECT_EQ(yuv.width, 96);
        EXPECT_EQ(yuv.pts, 100 + i);
        ASSERT_NE(yuv.data[0], nullptr);
        // For a hardware decoder data[0] points to a record with its own planes and strides, not
        // to luma bytes.
        const auto* s = reinterpret_cast<const hw_surface_s*>(yuv.data[0]);
        EXPECT_EQ(s->width, 96);
        EXPECT_EQ(s->height, 64);
        // With a device the picture comes down as NV12, without one it is the decoder's own.
        EXPECT_EQ(s->format, meltra_test::vaapiDeviceOpens() ? HW_SURFACE_NV12 : HW_SURFACE_YUV420P);
        expectNear(s->planes[0][32 * s->strides[0] + 48], yuvColour.y, 3, "Y");
        if (s->format == HW_SURFACE_NV12) {
            // NV12 keeps U and V in turn in one plane. Column 24 of the half-size chroma therefore
            // lies at bytes 48 and 49, U first, where the planar layout has it at byte 24 of two
            // planes.
            expectNear(s->planes[1][16 * s->strides[1] + 48], yuvColour.u, 3, "U");
            expectNear(s->planes[1][16 * s->strides[1] + 49], yuvColour.v, 3, "V");
        } else {
            expectNear(s->planes[1][16 * s->strides[1] + 24], yuvColour.u, 3, "U");
            expectNear(s->planes[2][16 * s->strides[2] + 24], yuvColour.v, 3, "V");
        }
        if (i % 2 == 0) expectRgb(rgb, colour);
    }
}

// The last picture converted into the caller's RGB buffer at the size asked,
// smaller, larger or its own, and again after the size changes: each colour
// of the four-quarter picture stays in its quarter.
TEST_P(MediaCodecVideo, TheLastPictureComesInRgbAtAnySizeAskedWithItsQuartersInPlace) {
    const VideoCodec c = GetParam();
    const std::vector<Bytes> frames = fake_media::makeQuadrantFrames({c, 64, 48, 5, {}}, 2);
    ASSERT_EQ(frames.size(), 2u);
    const auto colours = fake_media::quadrantColours();
    VideoDecoder d(param(codecNumber(c), "none"));
    ASSERT_TRUE(d.created);
    yuv_frame_s yuv;
    // Only this one picture is decoded; all the conversions below work from the copy the decoder
    // keeps, so it has to survive each of them.
    ASSERT_TRUE(d.decode(frames[0], true, 0, &yuv, nullptr));
    struct Size {
        int width, height;
    };
    // The list has the own size, smaller ones, an odd one and a larger one. 40x30 comes back at
    // the end, after other sizes, to catch a converter that is not set up again.
    for (const Size size : {Size{64, 48}, Size{40, 30}, Size{21, 15}, Size{128, 96}, Size{40, 30}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        // Rows longer than the pixels need, as a painter's pictures have, and
        // the room after the last row that the converter's vector stores take.
        const int linesize = size.width * 3 + 13;
        std::vector<uint8_t> picture(static_cast<size_t>(linesize * size.height + kRgbTail), 0);
        ASSERT_TRUE(d.codec.videoPictureRgb(picture.data(), linesize, size.width, size.height));
        for (int q = 0; q < 4; ++q) {
            // The middle of each quarter, with q counting left to right and then down. For 64x48,
            // q = 3 gives x = 64 * 3 / 4 = 48 and y = 48 * 3 / 4 = 36; for 21x15, q = 0 gives 5
            // and 3.
            const int x = size.width * (1 + 2 * (q % 2)) / 4, y = size.height * (1 + 2 * (q / 2)) / 4;
            const uint8_t* p = picture.data() + y * linesize + x * 3;
            expectNear(p[0], colours[q].r, 12, "red");
            expectNear(p[1], colours[q].g, 12, "green");
            expectNear(p[2], colours[q].b, 12, "blue");
        }
    }
    ScopedLogCapture log({"meltr"});
    std::vector<uint8_t> picture(64 * 48 * 3 + kRgbTail);
    // 63 * 3 = 189 bytes cannot hold the 192 that a row of 64 pixels needs, so the call must
    // refuse instead of writing into the next row.
    EXPECT_FALSE(d.codec.videoPictureRgb(picture.data(), 63 * 3, 64, 48)) << "rows too short";
    EXPECT_FALSE(d.codec.videoPictureRgb(picture.data(), 0, 0, 0)) << "no size";
    // Counted before the fresh decoder is tried, so the two warnings belong to the two calls
    // above.
    EXPECT_EQ(log->count("(mdcdc) rgb picture fail", Logger::Warning), 2);
    VideoDecoder fresh(param(codecNumber(c), "none"));
    EXPECT_FALSE(fresh.codec.videoPictureRgb(picture.data(), 64 * 3, 64, 48)) << "no picture decoded yet";
}

TEST(MediaCodecVideoRefusals, UnknownCodecsAndMisuseAreRefusedWithTheirLines) {
    for (int codec : {0, 3, 33, -1}) {
        SCOPED_TRACE(codec);
        ScopedLogCapture log({"meltr"});
        EXPECT_EQ(createHandle(param(codec, "none")), nullptr);
        // Counted before MediaCodec tries the same codec, so only the direct call is in the sum.
        EXPECT_EQ(log->count(QString("(ffpg) codec %1 is not supported").arg(codec), Logger::Error), 1);
        MediaCodec m;
        EXPECT_FALSE(m.createVideoDecoder(param(codec, "none")));
        EXPECT_EQ(log->count("(mdcdc) create video decoder fail", Logger::Error), 1);
        // A failed creation must leave no decoder behind, or a later attempt would be refused as
        // already existing.
        EXPECT_TRUE(m.isVideoDecoderNull());
    }
    ScopedLogCapture log({"meltr"});
    MediaCodec m;
    yuv_frame_s yuv;
    const uint8_t byte = 0;
    EXPECT_FALSE(m.decodeVideoFrame(&byte, 1, 1, 0, &yuv, nullptr));
    EXPECT_EQ(log->count("(mdcdc) video decoder is null", Logger::Warning), 1);
    ASSERT_TRUE(m.createVideoDecoder(param(FFMPEG_CODEC_H265, "none")));
    // The refused second creation must leave the first decoder alone. That is proved further down,
    // where an H.265 frame still decodes although H.264 was asked for here.
    EXPECT_FALSE(m.createVideoDecoder(param(FFMPEG_CODEC_H264, "none")));
    EXPECT_EQ(log->count("(mdcdc) video decoder already exist", Logger::Warning), 1);
    // An empty packet would end the stream for good: refused, the decoder goes on.
    EXPECT_FALSE(m.decodeVideoFrame(nullptr, 0, 1, 0, &yuv, nullptr));
    EXPECT_EQ(log->count("(mdcdc) video decoder fail (0:1)", Logger::Warning), 1);
    const std::vector<Bytes> frames = fake_media::makeH265Frames(1, 64, 48);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(m.decodeVideoFrame(frames[0].data(), int(frames[0].size()), 1, 7, &yuv, nullptr));
    m.destroyVideoDecoder();
    EXPECT_TRUE(m.isVideoDecoderNull());
    EXPECT_EQ(log->count("(ffpg) destroy video decoder", Logger::Debug), 1);
}

TEST(MediaCodecVideoRefusals, TheFormatCallbackAnswersOnlyForARegisteredHardwareDecoder) {
    ScopedLogCapture log({"meltr"});
    AVCodecContext* stranger = avcodec_alloc_context3(nullptr);
    const AVPixelFormat offered[] = {AV_PIX_FMT_VAAPI, AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE};
    // The list offers a hardware format, yet a context without a registered decoder gets none.
    EXPECT_EQ(get_hw_format(stranger, offered), AV_PIX_FMT_NONE);
    EXPECT_EQ(log->count("(ffpg) found no decoder with ctx", Logger::Error), 1);
    EXPECT_EQ(log->count("failed to get hw surface format", Logger::Error), 1);
    avcodec_free_context(&stranger);

    vdec_handle_s* h = createHandle(param(FFMPEG_CODEC_H264, "dxva2"));
    ASSERT_NE(h, nullptr);
    // The callback is called directly, so this holds whether or not a device opens on the machine.
    EXPECT_EQ(get_hw_format(h->ctx, offered), AV_PIX_FMT_VAAPI);
    const AVPixelFormat softwareOnly[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE};
    // When the hardware format is not offered, the answer is none, not the software format in the
    // list.
    EXPECT_EQ(get_hw_format(h->ctx, softwareOnly), AV_PIX_FMT_NONE);
    // The log is shared by the whole test: one line comes from the stranger, one from this
    // refusal, and the successful call between them adds none.
    EXPECT_EQ(log->count("failed to get hw surface format", Logger::Error), 2);
    ffmpeg_destroy_video_decoder(h);
}

}  // namespace
