// The writer: the byte layout of a clip, its rules for times and frame
// rates, the 24-bit bounds, and what the reader makes of its files.
#include <gtest/gtest.h>

#include "micro/common/clouds/media/qorvcloud/layout.h"
#include "qorv_fixture.h"

namespace pellwin::qorvcloud {
namespace {

using namespace testing;

// Every frame of a packed file, through the reader.
std::vector<AVPacket> framesOf(const Bytes& file, Header* head = nullptr) {
    // The whole file goes in at once, and the header is unpacked before the first frame is asked
    // for. The loop ends at the first GetAVFrame that yields nothing, so callers compare the frame
    // count to notice a reader that stopped early.
    QorvFile r;
    (void)r.StreamWriteN(file);
    EXPECT_TRUE(r.UnpackHeader());
    if (head) *head = r.Head;
    std::vector<AVPacket> frames;
    AVPacket av;
    while (r.GetAVFrame(av)) frames.push_back(av);
    return frames;
}

TEST(QorvWriter, GoldenClipWithThumbnailAndTwoFrames) {
    // Live stamps must lie near the present: a stamp two days old is replaced by the current time,
    // as TimesAndFrameRates shows.
    const int64_t now = common::GetTimeMs();
    QorvFile w;
    ASSERT_TRUE(w.SetAVFormat(v3Header()));
    ASSERT_TRUE(w.AppendJPG(pattern(100, 1)));
    auto first = livePacket(kVideoFormat, now, pattern(10, 2), 1);
    ASSERT_TRUE(w.AppendAVPacket(first));
    ASSERT_TRUE(w.AppendAVPacket(livePacket(kVideoFormat, now + 40, pattern(20, 3))));
    auto packed = w.Pack();
    ASSERT_TRUE(packed) << packed.error().text();
    const Bytes& f = packed.value();
    // 118 is a 15-byte fixed header, a 3-byte image length and 100 image bytes. A frame record is
    // a 9-byte head plus its payload, 10 and 20 bytes here. Two 9-byte index entries and an 8-byte
    // trailer follow, 192 bytes in all.
    ASSERT_EQ(f.size(), 118u + 19 + 29 + 18 + 8);
    EXPECT_EQ(f[0], 3);
    EXPECT_EQ(f[13], 1 + 16);  // track 1, one image
    EXPECT_EQ(f[14], 1);       // image present, no encryption
    EXPECT_EQ(layout::get24(&f[15]), 100u);
    EXPECT_EQ(Bytes(f.begin() + 18, f.begin() + 118), pattern(100, 1));
    // Frame records at 118 and 137.
    EXPECT_EQ(f[118], 0x80 | 0x40 | 0x20 | 9);
    // Within a record head the time starts at byte 3 and the payload length at byte 6, so 121 and
    // 124 belong to the record at 118.
    EXPECT_EQ(layout::get24(&f[121]), 0u);
    EXPECT_EQ(layout::get24(&f[124]), 10u);
    // The 0x40 bit is absent because this packet was built without the final argument 1 that the
    // first one had.
    EXPECT_EQ(f[137], 0x80 | 0x20 | 9);
    EXPECT_EQ(layout::get24(&f[140]), 40u);
    EXPECT_EQ(layout::get24(&f[143]), 20u);
    // The index: the same heads with bit 5 clear and the records' offsets.
    EXPECT_EQ(f[166], 0x80 | 0x40 | 9);
    // The entries start at 166 and 175. Their bytes 6 to 8 hold the record's offset in the file,
    // where a record head has its payload length.
    EXPECT_EQ(layout::get24(&f[166 + 6]), 118u);
    EXPECT_EQ(layout::get24(&f[175 + 6]), 137u);
    // The trailer is big-endian. Its first three bytes are a set top bit over the index size, 0x12
    // or 18 bytes; the next three are the duration, 0x28 or 40 ms; 55 AA closes the file.
    EXPECT_EQ(Bytes(f.end() - 8, f.end()), (Bytes{0x80, 0x00, 0x12, 0x00, 0x00, 0x28, 0x55, 0xAA}));
    EXPECT_EQ(w.AVIndex.size(), 18u);
    EXPECT_EQ(w.Totalms, 40);
    // The caller's payload was shared, not copied.
    EXPECT_EQ(w.AVData[0].Shared, first);

    auto index = QorvFile::AutoUnpackAVIndex(f);
    ASSERT_TRUE(index) << index.error().text();
    EXPECT_EQ(index.value().Totalms, 40u);
    ASSERT_EQ(index.value().Entries.size(), 2u);
    EXPECT_EQ(index.value().Entries[0].Offset, 118u);
    EXPECT_EQ(index.value().Entries[1].Offset, 137u);
    EXPECT_EQ(index.value().Entries[1].Timems, 40u);

    QorvFile r;
    (void)r.StreamWriteN(f);
    // A fresh reader gets the duration from the trailer without UnpackHeader having run.
    ASSERT_TRUE(r.UnpackFileEnd());
    EXPECT_EQ(r.AVTimeLen, 40u);
    EXPECT_TRUE(r.IsComplete);
}

TEST(QorvWriter, RoundTripsThroughTheReader) {
    struct Case {
        const char* what;
        bool thumbnail;
        bool faceThumbnail;
        bool axisFrames;
    };
    for (const Case& c : {Case{"no thumbnail", false, false, false}, Case{"4-axis frames", true, false, true},
                          Case{"face-axis thumbnail", true, true, false}}) {
        // This start time needs more than 32 bits, so a value cut to 32 would fail the comparison
        // below.
        Header h = v3Header(1712345678901);
        h.AudioRate = 5;
        h.AudioBit = 33;
        h.AudioTrack = 2;
        h.Fps = 17;
        // The face data goes in through the header, before AppendJPG, and comes back on the image
        // itself as Images[0].
        if (c.faceThumbnail) {
            h.ImageFace = 1;
            h.ImageFaceAxis = {10, 20, 300, 4000};
        }
        QorvFile w;
        ASSERT_TRUE(w.SetAVFormat(h));
        if (c.thumbnail) {
            ASSERT_TRUE(w.AppendJPG(pattern(333, 9)));
        }
        std::vector<AVPacket> sent;
        for (int i = 0; i < 5; ++i) {
            AVHeader fh;
            // Odd frames are audio and carry the audio flags, even ones are video and carry the
            // video flags. The times run from 0 to 160 ms, and the last frame, i = 4, is video,
            // which the duration check at the end relies on.
            fh.AV = i % 2 ? 0 : 1;
            fh.IFrame = i == 0;
            fh.T = 1;
            fh.Channel = uint8_t(i + 3);
            fh.AudioSmile = i == 1;
            fh.AudioCry = i == 3;
            fh.VideoAnimals = i == 0;
            fh.VideoCar = i == 2;
            fh.VideoBody = i == 4;
            fh.VideoFace = i == 2;
            fh.Timems = uint32_t(i * 40);
            if (c.axisFrames) {
                fh.AxisFlag = 1;
                // 65535 needs all 16 bits of an axis value. The first and last values change with
                // i, so axes taken from a neighbouring frame would be noticed.
                fh.Axis = {uint16_t(i), 2, 65535, uint16_t(1000 + i)};
            }
            const Bytes payload = pattern(size_t(50 + i * 300), uint8_t(i));
            ASSERT_TRUE(w.AppendAVFrame(payload, fh));
            AVPacket want;
            // The assignment fills just the AVHeader part. The lengths and the payload come from
            // the bytes given to AppendAVFrame and are set by hand; HeadLen is expected to read 9
            // even for frames with axis values.
            static_cast<AVHeader&>(want) = fh;
            want.HeadLen = 9;
            want.PayloadLen = uint32_t(payload.size());
            want.Payload = payload;
            sent.push_back(want);
        }
        auto packed = w.Pack();
        ASSERT_TRUE(packed) << c.what;
        const Bytes& f = packed.value();
        if (!c.thumbnail) {
            EXPECT_EQ(f[13], 2) << c.what;
            EXPECT_EQ(f[14] & 7, 0) << c.what;
            // Without an image there is no length field either, so the first record follows the
            // 15-byte header at once. Bit 5 tells a record from an index entry, which leaves it
            // clear.
            EXPECT_EQ(f[15] & 0x20, 0x20) << c.what << ": a frame record starts at 15";
        }
        Header got;
        auto frames = framesOf(f, &got);
        EXPECT_EQ(got.Var, 3);
        EXPECT_EQ(got.StartTimems, h.StartTimems);
        EXPECT_EQ(got.VideoFormat, h.VideoFormat);
        EXPECT_EQ(got.AudioFormat, h.AudioFormat);
        EXPECT_EQ(got.AudioRate, 5);
        EXPECT_EQ(got.AudioBit, 33);
        EXPECT_EQ(got.AudioTrack, 2);
        EXPECT_EQ(got.Fps, 17) << "below one second the header's rate stays";
        EXPECT_EQ(got.Image, c.thumbnail ? 1 : 0);
        EXPECT_EQ(got.ImageCount, c.thumbnail ? 1 : 0);
        EXPECT_EQ(got.EncType, 0);
        if (c.thumbnail) {
            ASSERT_EQ(got.Images.size(), 1u) << c.what;
            EXPECT_EQ(got.Images[0].ImageBody, pattern(333, 9));
            EXPECT_EQ(got.Images[0].ImageLength, 333u);
            EXPECT_EQ(got.ImageLength, 333u);
            EXPECT_EQ(got.Images[0].ImageFace, c.faceThumbnail ? 1 : 0);
            if (c.faceThumbnail) {
                EXPECT_EQ(got.Images[0].ImageFaceAxis, h.ImageFaceAxis);
            }
        }
        ASSERT_EQ(frames.size(), sent.size()) << c.what;
        for (size_t i = 0; i < sent.size(); ++i) {
            const AVPacket& a = frames[i];
            const AVPacket& b = sent[i];
            EXPECT_EQ(std::tie(a.AV, a.IFrame, a.T, a.HeadLen, a.AxisFlag, a.Channel, a.AudioSmile, a.AudioCry,
                               a.VideoAnimals, a.VideoCar, a.VideoBody, a.VideoFace, a.Timems, a.PayloadLen),
                      std::tie(b.AV, b.IFrame, b.T, b.HeadLen, b.AxisFlag, b.Channel, b.AudioSmile, b.AudioCry,
                               b.VideoAnimals, b.VideoCar, b.VideoBody, b.VideoFace, b.Timems, b.PayloadLen))
                << c.what << " frame " << i;
            EXPECT_EQ(a.Axis, b.Axis) << c.what << " frame " << i;
            EXPECT_EQ(a.Payload, b.Payload) << c.what << " frame " << i;
        }
        auto index = QorvFile::AutoUnpackAVIndex(f);
        ASSERT_TRUE(index) << c.what;
        // The index lists audio and video alike, although the duration below follows the video.
        EXPECT_EQ(index.value().Entries.size(), sent.size()) << c.what;
        EXPECT_EQ(index.value().Totalms, 160u) << c.what;  // the last video frame
    }
}

TEST(QorvWriter, TimesAndFrameRates) {
    const int64_t now = common::GetTimeMs();
    {
        // A stamp two days old is taken as now; the caller's packet keeps its own.
        QorvFile w;
        ASSERT_TRUE(w.SetAVFormat(v3Header()));
        auto old = livePacket(kVideoFormat, now - 2 * 86400000LL, pattern(10, 1));
        ASSERT_TRUE(w.AppendAVPacket(old));
        ASSERT_TRUE(w.AppendAVPacket(livePacket(kVideoFormat, now + 5000, pattern(10, 2))));
        // The packet is shared with the writer, so a replaced stamp must not be written back into
        // it.
        EXPECT_EQ(old->Timestamp, uint64_t(now - 2 * 86400000LL));
        EXPECT_EQ(w.AVData[0].Timems, 0u);
        // The first packet takes the clock at its append, which is slightly later than now, so the
        // difference is 5000 ms less the time spent in between. The range leaves just under a
        // second for that.
        EXPECT_GT(w.AVData[1].Timems, 4000u);  // not two days
        EXPECT_LE(w.AVData[1].Timems, 5000u);
    }
    {
        // 225 video frames over 9000 ms: 25 fps.
        QorvFile w;
        ASSERT_TRUE(w.SetAVFormat(v3Header()));
        // Integer division puts the last packet, i = 224, exactly on 9000 ms; dividing by 225
        // would end at 8960. The expected rate is 225 * 1000 / 9000 = 25.
        for (int i = 0; i < 225; ++i)
            ASSERT_TRUE(w.AppendAVPacket(livePacket(kVideoFormat, now + i * 9000 / 224, pattern(4, uint8_t(i)))));
        auto f = w.Pack();
        ASSERT_TRUE(f);
        Header got;
        framesOf(f.value(), &got);
        EXPECT_EQ(got.Fps, 25);
        EXPECT_EQ(w.Totalms, 9000);
    }
    {
        // Audio only: no duration.
        QorvFile w;
        ASSERT_TRUE(w.SetAVFormat(v3Header()));
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(w.AppendAVPacket(livePacket(kAudioFormat, now + i * 64, pattern(160, uint8_t(i)))));
        auto f = w.Pack();
        ASSERT_TRUE(f);
        // The duration starts five bytes from the end, ahead of the two closing bytes. The last
        // packet lies at 576 ms, yet the field stays 0 because audio does not extend it.
        EXPECT_EQ(layout::get24(&f.value()[f.value().size() - 5]), 0u);
        EXPECT_EQ(framesOf(f.value()).size(), 10u);
    }
    {
        // Audio ahead of the first video frame starts the clock.
        QorvFile w;
        ASSERT_TRUE(w.SetAVFormat(v3Header()));
        ASSERT_TRUE(w.AppendAVPacket(livePacket(kAudioFormat, now, pattern(160, 1))));
        ASSERT_TRUE(w.AppendAVPacket(livePacket(kVideoFormat, now + 100, pattern(50, 2), 1)));
        ASSERT_TRUE(w.AppendAVPacket(livePacket(kAudioFormat, now + 120, pattern(160, 3))));
        ASSERT_TRUE(w.AppendAVPacket(livePacket(kVideoFormat, now + 140, pattern(50, 4))));
        auto f = w.Pack();
        ASSERT_TRUE(f);
        auto frames = framesOf(f.value());
        ASSERT_EQ(frames.size(), 4u);
        // The first packet sets time 0 whatever its kind, so the leading audio is kept and the
        // first video frame lands at 100, not at 0.
        EXPECT_EQ(frames[0].Timems, 0u);
        EXPECT_EQ(frames[1].Timems, 100u);
        EXPECT_EQ(frames[2].Timems, 120u);
        EXPECT_EQ(frames[3].Timems, 140u);
        EXPECT_EQ(w.Totalms, 140);
    }
}

TEST(QorvWriter, RefusedHeadersAndRepeatedPack) {
    QorvFile none;
    auto r = none.Pack();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "没有设置Header, 不能进行编码");
    struct Case {
        uint8_t version;
        int64_t start;
        const char* text;
    };
    // The wrong versions come with a non-zero start time, so it is the version that gets refused;
    // the last case has the right version and a zero start.
    for (const Case& c : {Case{2, 1, "不支持的云存版本"}, Case{1, 1, "不支持的云存版本"}, Case{3, 0, "f.Head.StartTimems, 不能为0"}}) {
        QorvFile w;
        Header h = v3Header(c.start);
        h.Var = c.version;
        // SetAVFormat accepts these headers; the refusal comes from Pack.
        ASSERT_TRUE(w.SetAVFormat(h));
        auto p = w.Pack();
        ASSERT_FALSE(p);
        EXPECT_EQ(p.error().text(), c.text);
    }
    // Encryption asked for without a key: no file rather than a plain one.
    QorvFile keyless;
    Header h = v3Header();
    h.EncType = 3;
    ASSERT_TRUE(keyless.SetAVFormat(h));
    EXPECT_FALSE(keyless.Pack());

    const int64_t now = common::GetTimeMs();
    QorvFile w;
    ASSERT_TRUE(w.SetAVFormat(v3Header()));
    ASSERT_TRUE(w.AppendJPG(pattern(30, 1)));
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(w.AppendAVPacket(livePacket(i % 3 ? kVideoFormat : kAudioFormat, now + i * 40, pattern(20, uint8_t(i)))));
    auto a = w.Pack();
    // Pack must leave the writer as it found it. If it added to AVIndex instead of rebuilding it,
    // the second call would leave 540 bytes rather than 270 and the files would differ.
    auto b = w.Pack();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a.value(), b.value());
    EXPECT_EQ(w.AVIndex.size(), 30u * 9);
}

TEST(QorvWriter, TwentyFourBitBoundsRefuseAFrameAndKeepTheRest) {
    QorvFile w;
    ASSERT_TRUE(w.SetAVFormat(v3Header()));
    AVHeader video;
    video.AV = 1;
    video.T = 1;
    ASSERT_TRUE(w.AppendAVFrame(Bytes(7 << 20, 1), video));  // 7 MiB
    ASSERT_TRUE(w.AppendAVFrame(Bytes(8 << 20, 2), video));  // ends just below 16 MiB
    // The writer stays usable after Pack: frames appended later go into the next file, whose size
    // is compared with this one.
    const Bytes before = w.Pack().value();

    struct Case {
        const char* what;
        size_t payload;
        uint32_t timems;
        const char* text;
    };
    const Case cases[] = {
        {"a payload of 16 MiB", 16 << 20, 0, "payload of 16777216 bytes"},
        {"a Timems of 2^24", 1, 1u << 24, "Timems 16777216"},
        {"a record starting past 16 MiB", (1 << 20) + 1, 0, "offset"},
    };
    // The cases share one writer, so a refusal must not spoil it for the next. 16 << 20 is 2^24,
    // the first number that three bytes cannot hold, for a length as for a time.
    for (const Case& c : cases) {
        AVHeader h = video;
        h.Timems = c.timems;
        Status st = w.AppendAVFrame(Bytes(c.payload, 3), h);
        // The first append of this case can succeed, because the bound is on where a record
        // starts, not where it ends. The two large records end at 15728673. A record of 1048586
        // bytes starts there and ends at 16777259, so the next start is above 16777215 and is
        // refused.
        if (c.payload == (1 << 20) + 1) {
            // Two more small frames fit before the 16 MiB mark is reached.
            while (st) st = w.AppendAVFrame(Bytes(c.payload, 3), h);
        }
        ASSERT_FALSE(st) << c.what;
        EXPECT_NE(st.error().text().find(c.text), std::string::npos) << c.what << ": " << st.error().text();
    }
    auto after = w.Pack();
    ASSERT_TRUE(after);
    const auto frames = framesOf(after.value());
    for (const AVPacket& f : frames) EXPECT_LT(f.PayloadLen, 16u << 20);
    EXPECT_GE(after.value().size(), before.size());
    // The slack is needed because the last accepted record runs 43 bytes past 16 MiB, and the
    // index and trailer come after it.
    EXPECT_LT(after.value().size(), size_t(16 << 20) + 1024);
    auto index = QorvFile::AutoUnpackAVIndex(after.value());
    ASSERT_TRUE(index);
    // A refused frame must leave neither data nor an index entry behind, or these counts would
    // differ.
    EXPECT_EQ(index.value().Entries.size(), frames.size());

    // A live packet 2^24 ms after the first is refused the same way.
    const int64_t now = common::GetTimeMs();
    QorvFile live;
    ASSERT_TRUE(live.SetAVFormat(v3Header()));
    ASSERT_TRUE(live.AppendAVPacket(livePacket(kVideoFormat, now, pattern(5, 1))));
    // Times count from the first packet, and 2^24 ms is about 4.7 hours. The refusal must come
    // before the packet is stored or the duration moves, as the next two checks show.
    EXPECT_FALSE(live.AppendAVPacket(livePacket(kVideoFormat, now + (1 << 24), pattern(5, 2))));
    EXPECT_EQ(live.AVData.size(), 1u);
    EXPECT_EQ(live.Totalms, 0);

    // The index bound, at the edge.
    AVHeader small;
    // The trailer's size field has its top bit set, the 0x80 of the golden clip, which leaves 23
    // bits for the size: 8388607 is the largest index and 8388608 the first one refused.
    EXPECT_TRUE(layout::checkFrameBounds(small, 0, 100, (1u << 23) - 1));
    Status st = layout::checkFrameBounds(small, 0, 100, 1u << 23);
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().text().find("index of 8388608 bytes"), std::string::npos);
    // Payload length and offset may both be 16777215 at once, so they are bounded separately and
    // not as a sum.
    EXPECT_TRUE(layout::checkFrameBounds(small, (1 << 24) - 1, (1 << 24) - 1, 9));
}

}  // namespace
}  // namespace pellwin::qorvcloud
