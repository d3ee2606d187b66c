// The reader: header versions, thumbnails, frame and index records, the
// closing record, damaged and cut files.
#include <gtest/gtest.h>

#include "micro/common/clouds/media/qorvcloud/layout.h"
#include "qorv_fixture.h"
#include "support/log_capture.h"

namespace pellwin::qorvcloud {
namespace {

using namespace testing;

// A version-1 file: 18-byte header, [face axes], thumbnail, frames, index,
// closing record.
Bytes v1File(bool face, const Bytes& image, const std::vector<Bytes>& payloads) {
    Bytes f{1};
    layout::put64(f, 1700000000000);
    f.push_back(kVideoFormat);
    f.push_back(kAudioFormat);
    f.push_back(3);
    f.push_back(16);
    f.push_back(1);
    // 0x40 announces face axes, which take 8 bytes between the 18-byte header and the image. The
    // length that follows counts the image alone.
    f.push_back(uint8_t(1 | (face ? 0x40 : 0)));
    layout::put24(f, uint32_t(image.size()));
    if (face) layout::putAxes(f, {1, 2, 3, 4});
    Append(f, image);
    Bytes index;
    for (size_t i = 0; i < payloads.size(); ++i) {
        AVHeader h;
        h.AV = 1;
        h.HeadLen = 9;
        h.Timems = uint32_t(i * 40);
        // Taken before the head is appended, because the index entry points at the start of the
        // frame's head and not at its payload.
        const uint32_t at = uint32_t(f.size());
        layout::encodeHead(f, h, true, uint32_t(payloads[i].size()));
        Append(f, payloads[i]);
        // The same head is written again for the index, with the frame's offset in the place of
        // the payload length.
        layout::encodeHead(index, h, false, at);
    }
    Append(f, index);
    // The index length is stored here as 17 per entry, although an entry takes 9 bytes: two
    // entries give 34. It goes into a single byte, so the helper is good for at most 15 entries.
    // Then follow 40 ms as the duration and the end flag 55 AA.
    Append(f, Bytes{0x00, 0x00, uint8_t(index.size() / 9 * 17), 0x00, 0x00, 0x28, 0x55, 0xAA});
    return f;
}

// Frame i is 40 ms after the one before it and holds pattern(30 + i, i), which is what the tests
// compare against: frame 5 is pattern(35, 5).
Bytes v3File(size_t frames, bool thumbnail = true) {
    const int64_t now = common::GetTimeMs();
    QorvFile w;
    (void)w.SetAVFormat(v3Header());
    if (thumbnail) (void)w.AppendJPG(pattern(64, 5));
    for (size_t i = 0; i < frames; ++i)
        (void)w.AppendAVPacket(livePacket(kVideoFormat, now + int64_t(i) * 40, pattern(30 + i, uint8_t(i))));
    return w.Pack().value();
}

// A version-2/3 header with the given image records (3-byte head + body).
Bytes v2Header(const std::vector<Bytes>& images, uint8_t b11 = 0x01, uint8_t b12 = 0x10) {
    Bytes f{2};
    layout::put64(f, 1700000000000);
    f.push_back(kVideoFormat);
    f.push_back(kAudioFormat);
    f.push_back(b11);
    f.push_back(b12);
    // The image count takes the upper four bits, so the helper can announce up to 15 images.
    f.push_back(uint8_t(1 | images.size() << 4));
    f.push_back(1);
    for (const Bytes& image : images) {
        layout::put24(f, uint32_t(image.size()));
        Append(f, image);
    }
    return f;
}

TEST(QorvReader, HeaderFieldsOfEachVersion) {
    {
        QorvFile r;
        (void)r.StreamWriteN(v1File(true, pattern(40, 1), {pattern(10, 2)}));
        ASSERT_TRUE(r.UnpackHeader());
        EXPECT_EQ(r.Head.ImageFace, 1);
        EXPECT_EQ(r.Head.ImageFaceAxis, (std::vector<uint16_t>{1, 2, 3, 4}));
        // The 26 bytes are the 18-byte header and 8 bytes of axes.
        EXPECT_EQ(r.Head.Offset, 40 + 26);
        auto images = r.ReadImages();
        ASSERT_TRUE(images);
        ASSERT_EQ(images.value().size(), 1u);
        EXPECT_EQ(images.value()[0].ImageBody, pattern(40, 1));
        AVPacket av;
        ASSERT_TRUE(r.GetAVFrame(av));
        EXPECT_EQ(av.Payload, pattern(10, 2));
    }
    {
        // 0x76 / 0xC4: rate 6, 4 bits, 31 fps.
        QorvFile r;
        Bytes f = v2Header({pattern(20, 1)}, 0x76, 0xC4);
        Append(f, Bytes(9, 0));
        (void)r.StreamWriteN(f);
        ASSERT_TRUE(r.UnpackHeader());
        EXPECT_EQ(r.Head.AudioRate, 6);
        EXPECT_EQ(r.Head.AudioBit, 4);
        EXPECT_EQ(r.Head.Fps, 31);
        // 15 fixed bytes, the 3-byte image length and the image itself; frames begin right after.
        EXPECT_EQ(r.Head.Offset, 15 + 3 + 20);
    }
    {
        // An image record of length 0 gives no entry; none at all: "not find images".
        QorvFile r;
        Bytes f = v2Header({Bytes(), pattern(12, 3)});
        Append(f, Bytes(9, 0));
        (void)r.StreamWriteN(f);
        ASSERT_TRUE(r.UnpackHeader());
        ASSERT_EQ(r.Head.Images.size(), 1u);
        EXPECT_EQ(r.Head.Images[0].ImageBody, pattern(12, 3));
        // The empty record gives no image but still takes up its 3 length bytes, and the offset
        // must count them or frames would be read from the wrong place.
        EXPECT_EQ(r.Head.Offset, 15 + 3 + 3 + 12);

        QorvFile empty;
        Bytes g = v2Header({Bytes()});
        Append(g, Bytes(9, 0));
        (void)empty.StreamWriteN(g);
        ASSERT_TRUE(empty.UnpackHeader());
        // A header without images is no error in itself; asking for the images is.
        auto images = empty.ReadImages();
        ASSERT_FALSE(images);
        EXPECT_EQ(images.error().text(), "not find images");
    }
    {
        QorvFile r;
        // Nothing has been parsed yet, which gives a different error from a parsed header that has
        // no images.
        auto images = r.ReadImages();
        ASSERT_FALSE(images);
        EXPECT_EQ(images.error().text(), "还没有读取完整的Header,不能读取Image");
        (void)r.StreamWriteN(Bytes(17, 3));
        // One byte short of the 18 that the reader wants before it looks at a header.
        Status st = r.UnpackHeader();
        ASSERT_FALSE(st);
        EXPECT_EQ(st.error().text(), "buffer.Length 17 limit 18");
    }
}

TEST(QorvReader, ABrokenImageAfterAGoodOneEndsTheThumbnails) {
    testsupport::LogCapture logs;
    Bytes f = v2Header({pattern(30, 1)});
    // The helper wrote a count of 1, so it is raised by hand before the second, damaged record is
    // added.
    f[13] = uint8_t(1 | 2 << 4);  // two images announced
    layout::put24(f, 500);        // the second claims more than there is
    Append(f, pattern(20, 2));
    QorvFile r;
    (void)r.StreamWriteN(f);
    // The header still counts as read: the good first image is kept, and the damage shows only as
    // a warning.
    ASSERT_TRUE(r.UnpackHeader());
    ASSERT_EQ(r.Head.Images.size(), 1u);
    EXPECT_TRUE(logs.Has("unpackHeaderV2, readImagebody, io.ReadFull(), unexpected EOF, 文件不完整.", "warn"))
        << (logs.Lines().empty() ? "" : logs.Lines().back().msg);
    // The same damage in the first image fails.
    Bytes g = v2Header({});
    // The helper wrote a count of 0 for an empty list; without this the reader would not look for
    // an image at all.
    g[13] = uint8_t(1 | 1 << 4);
    layout::put24(g, 500);
    Append(g, pattern(20, 2));
    QorvFile s;
    (void)s.StreamWriteN(g);
    Status st = s.UnpackHeader();
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().text(), "unpackHeaderV2, readImagebody, io.ReadFull(), unexpected EOF");
}

TEST(QorvReader, FramesAxesAndTheEndOfFrames) {
    Bytes f = v2Header({pattern(8, 1)});
    AVHeader h;
    h.AV = 1;
    h.HeadLen = 9;
    h.AxisFlag = 1;
    h.Axis = {7, 8, 9, 10};
    layout::encodeHead(f, h, true, 5);
    Append(f, pattern(5, 4));
    AVHeader next;
    next.Timems = 40;
    layout::encodeHead(f, next, true, 3);
    Append(f, pattern(3, 5));
    layout::encodeHead(f, next, false, 0);  // the index starts
    QorvFile r;
    (void)r.StreamWriteN(f);
    ASSERT_TRUE(r.UnpackHeader());
    AVPacket av;
    ASSERT_TRUE(r.GetAVFrame(av));
    EXPECT_EQ(av.Axis, h.Axis);
    EXPECT_EQ(av.Payload, pattern(5, 4));
    ASSERT_TRUE(r.GetAVFrame(av));
    EXPECT_EQ(av.Timems, 40u);
    EXPECT_EQ(av.Payload, pattern(3, 5));
    // The end is lasting: asking again gives the same error, and the payload is emptied each time,
    // so the previous frame's data cannot be taken for a new one.
    for (int i = 0; i < 3; ++i) {
        Status st = r.GetAVFrame(av);
        ASSERT_FALSE(st);
        EXPECT_EQ(st.error().text(), "Audio/Video Frame read end");
        EXPECT_TRUE(av.Payload.empty());
    }
}

TEST(QorvReader, ClosingRecords) {
    struct Case {
        Bytes last8;
        bool ok;
        uint32_t indexLen;
        uint32_t ms;
    };
    // Without the top bit of the first byte the length counts 17 per entry: 0x99 is 153, nine
    // entries, which makes 9 * 9 = 81 bytes. With 0x80 set the length is in bytes already, 0x51 =
    // 81. The duration 0x2710 is 10000 ms. The last row breaks the end flag and nothing else.
    const Case cases[] = {
        {{0x00, 0x00, 0x99, 0x00, 0x27, 0x10, 0x55, 0xAA}, true, 81, 10000},
        {{0x80, 0x00, 0x51, 0x00, 0x27, 0x10, 0x55, 0xAA}, true, 81, 10000},
        {{0x80, 0x00, 0x51, 0x00, 0x27, 0x10, 0x55, 0xAB}, false, 81, 10000},
    };
    for (const Case& c : cases) {
        auto e = QorvFile::UnpackFileEndV2(c.last8);
        EXPECT_EQ(e.ok(), c.ok);
        // Even with a bad end flag the decoded fields come back beside the error, marked as not
        // complete.
        ASSERT_TRUE(e.hasValue());
        EXPECT_EQ(e.value().AVIndexLen, c.indexLen);
        EXPECT_EQ(e.value().AVTimeLen, c.ms);
        EXPECT_EQ(e.value().IsComplete, c.ok);
    }
    // One byte less than a closing record.
    EXPECT_FALSE(QorvFile::UnpackFileEndV2(Bytes(7, 0)));

    Bytes bad = v3File(2);
    bad.back() = 0x00;
    auto index = QorvFile::AutoUnpackAVIndex(bad);
    ASSERT_FALSE(index);
    EXPECT_NE(index.error().text().find("qorv.UnpackFileEndV2("), std::string::npos);
    EXPECT_NE(index.error().text().find("FileEnd, bad end of file flag [5500]"), std::string::npos)
        << index.error().text();
    // An index longer than the file: no entries, the duration and the text.
    Bytes tooLong = v3File(2);
    // This is the second of the last 8 bytes, the high part of the index length. 0x70 there claims
    // thousands of bytes in a file of a few hundred.
    tooLong[tooLong.size() - 7] = 0x70;
    auto r = QorvFile::AutoUnpackAVIndex(tooLong);
    ASSERT_FALSE(r);
    ASSERT_TRUE(r.hasValue());
    EXPECT_TRUE(r.value().Entries.empty());
    EXPECT_NE(r.error().text().find("开始结束不合法"), std::string::npos);

    // UnpackFileEnd takes a shorter record than the one above: three bytes of duration, 0x002710 =
    // 10000 ms, and the two flag bytes.
    QorvFile shortOne;
    (void)shortOne.StreamWriteN(Bytes{0x00, 0x27, 0x10, 0x55, 0xAA});
    ASSERT_TRUE(shortOne.UnpackFileEnd());
    EXPECT_EQ(shortOne.AVTimeLen, 10000u);
    QorvFile badShort;
    (void)badShort.StreamWriteN(Bytes{0x00, 0x27, 0x10, 0x55, 0xAB});
    Status st = badShort.UnpackFileEnd();
    ASSERT_FALSE(st);
    // This message shows the flag bytes in decimal, 0x55 as 85 and 0xAB as 171, unlike the
    // hexadecimal form above.
    EXPECT_EQ(st.error().text(), "FileEnd, bad end of file flag [85,171]");
}

TEST(QorvReader, UnpackReadsAWholeFile) {
    QorvFile r;
    auto frames = r.Unpack(v3File(6), "");
    // Reading stops when no frame is left, and that is reported as an error together with the
    // frames, so a false result does not mean a damaged file.
    ASSERT_FALSE(frames);
    EXPECT_EQ(frames.error().text(), "qorv.GetAVFrame(), Audio/Video Frame read end");
    ASSERT_EQ(frames.value().size(), 6u);
    EXPECT_EQ(frames.value()[5].Payload, pattern(35, 5));
    // Six frames 40 ms apart span five gaps, 5 * 40 = 200.
    EXPECT_EQ(r.Totalms, 200);
}

TEST(QorvReader, UnpackReadsAClipWithoutACover) {
    for (uint8_t version : {uint8_t(2), uint8_t(3)}) {
        Bytes file = v3File(4, false);
        // Versions 2 and 3 are laid out alike for such a clip, so changing the version byte is
        // enough to test both.
        file[0] = version;
        QorvFile r;
        auto frames = r.Unpack(file, "");
        EXPECT_EQ(frames.error().text(), "qorv.GetAVFrame(), Audio/Video Frame read end") << int(version);
        ASSERT_EQ(frames.value().size(), 4u) << int(version);
        EXPECT_EQ(frames.value()[3].Payload, pattern(33, 3));
        EXPECT_TRUE(r.Head.Images.empty());
    }
}

// Every cut of a valid file ends in an error, never a crash or a read past
// the buffer; a cut inside the frames is a read or pre-check error.
TEST(QorvReader, EveryCutOfEveryVersionFailsCleanly) {
    Bytes v2 = v3File(4);
    v2[0] = 2;
    struct Case {
        const char* what;
        Bytes file;
        // Where the frames stop and the index starts: the file size less 9 bytes per index entry
        // and the 8-byte closing record.
        size_t framesEnd;
    };
    const Bytes v1 = v1File(false, pattern(33, 1), {pattern(10, 2), pattern(1500, 3)});
    // Version 1 has two frames, so its index is 18 bytes. The last row may use the size of v2,
    // because the two files differ in content but not in length.
    const Case cases[] = {
        {"version 1", v1, v1.size() - 18 - 8},
        {"version 2", v2, v2.size() - 4 * 9 - 8},
        {"version 3", v3File(4), v2.size() - 4 * 9 - 8},
    };
    for (const Case& c : cases) {
        // Starts with an empty file and stops one byte short of the whole one.
        for (size_t cut = 0; cut < c.file.size(); ++cut) {
            QorvFile r;
            auto frames = r.Unpack(Bytes(c.file.begin(), c.file.begin() + long(cut)), "");
            ASSERT_FALSE(frames) << c.what << " cut at " << cut;
            if (cut < c.framesEnd) {
                
                    // A cut before the end of the frames must not be reported as the normal end,
                    // or a shortened clip would pass for a whole one. Later cuts may say so, as
                    // the frames are complete by then.
                    EXPECT_EQ(frames.error().text().find("read end"), std::string::npos)
                    << c.what << " cut at " << cut << ": " << frames.error().text();
            }
        }
    }
}

}  // namespace
}  // namespace pellwin::qorvcloud
