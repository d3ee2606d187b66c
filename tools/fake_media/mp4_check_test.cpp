// The file checker and the file maker against each other, and the tone and
// format helpers of the AAC decode check.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "fake_media/media_check.h"
#include "fake_media/media_file.h"
#include "fake_media/mp4_check.h"

namespace {

using fake_media::Bytes;

std::string tempName(const char* suffix) {
    // The process id keeps test programs running at the same time from sharing a file, and the
    // suffix lets writeMediaFile choose the container.
    return "/tmp/fake_media_check_" + std::to_string(getpid()) + suffix;
}

// Deletes the file when the scope ends, including when a failed ASSERT returns from the test
// early. It is created before the file is written, so a partly written file goes as well.
struct Removed {
    explicit Removed(std::string p) : path(std::move(p)) {}
    ~Removed() { std::remove(path.c_str()); }
    std::string path;
};

TEST(Mp4Check, ReportsStreamsPacketsAndStampsOfAWrittenFile) {
    fake_media::MediaFileContent content;
    content.width = 160;
    content.height = 120;
    // 30 frames with a gop of 10 give the three key packets expected below. The size must match
    // the one in content, which describes the same stream.
    content.video = fake_media::makeH264Frames(30, 160, 120, 10);
    content.audio = fake_media::makeG711Frames(20, 160, fake_media::G711Law::ALaw);
    ASSERT_EQ(content.video.size(), 30u);
    // The same content goes through both containers, so the expectations in the loop must hold
    // whatever the container's own time base.
    for (const char* suffix : {".nut", ".mov"}) {
        SCOPED_TRACE(suffix);
        Removed file(tempName(suffix));
        ASSERT_TRUE(fake_media::writeMediaFile(file.path, content));
        const fake_media::Mp4Report report = fake_media::checkMp4(file.path, true);
        ASSERT_TRUE(report.opened) << report.error;
        EXPECT_TRUE(report.readToEnd);
        ASSERT_NE(report.video(), nullptr);
        ASSERT_NE(report.audio(), nullptr);
        const fake_media::StreamReport& v = *report.video();
        EXPECT_EQ(v.codec, "h264");
        EXPECT_EQ(v.width, 160);
        EXPECT_EQ(v.height, 120);
        EXPECT_EQ(v.packets, 30);
        EXPECT_EQ(v.keyPackets, 3);
        EXPECT_TRUE(v.startsWithKey);
        EXPECT_TRUE(v.dtsIncreasing);
        EXPECT_EQ(v.decodedPictures, 30);
        ASSERT_EQ(v.ptsMs.size(), 30u);
        EXPECT_EQ(v.ptsMs[0], 0);
        // At 25 frames/s each frame lasts 40 ms, so the last of 30 starts at 1160 ms. A wrong time
        // base would show most clearly here.
        EXPECT_EQ(v.ptsMs[29], 29 * 40);
        const fake_media::StreamReport& a = *report.audio();
        EXPECT_EQ(a.codec, "pcm_alaw");
        EXPECT_EQ(a.channels, 1);
        // NUT keeps no channel order; MOV declares it.
        if (std::string(suffix) == ".mov") {
            EXPECT_EQ(a.layout, "mono");
        }
        EXPECT_EQ(a.sampleRate, 8000);
        EXPECT_TRUE(a.dtsIncreasing);
        EXPECT_EQ(report.startTimeMs, 0);
        // Neither container is written in fragments, so no "moof" may be counted.
        EXPECT_EQ(report.moofBoxes, 0);
    }
}

TEST(Mp4Check, TheBoxWalkStopsAtABoxCutOffByTheEndOfTheFile) {
    Removed file(tempName(".boxes"));
    // Builds a box with a big-endian size that counts its own eight header bytes, then the type,
    // then zeros up to that size.
    const auto box = [](const char* type, uint32_t size) {
        Bytes b = {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)};
        b.insert(b.end(), type, type + 4);
        b.resize(size, 0);
        return b;
    };
    Bytes bytes;
    for (const Bytes& b : {box("ftyp", 16), box("moov", 40), box("moof", 24), box("mdat", 100)})
        bytes.insert(bytes.end(), b.begin(), b.end());
    // The four boxes make 180 bytes and the cut leaves 170. The last starts at 80 and claims 100,
    // so it ends past the file and must not be listed.
    bytes.resize(bytes.size() - 10);  // the last box is cut
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is read back.
    std::ofstream(file.path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
    const std::vector<std::string> boxes = fake_media::topLevelBoxes(file.path);
    EXPECT_EQ(boxes, (std::vector<std::string>{"ftyp", "moov", "moof"}));
    // The zero-filled boxes are no playable file, so only the results of the box walk are checked,
    // not whether it opened.
    const fake_media::Mp4Report report = fake_media::checkMp4(file.path);
    EXPECT_EQ(report.moofBoxes, 1);
    EXPECT_TRUE(report.hasMoov);
    EXPECT_FALSE(fake_media::checkMp4("/nonexistent/file.mp4").opened);
}

TEST(Mp4Check, AacFramesDecodeToTheirRateChannelsAndTone) {
    struct Row {
        int rate, channels;
    };
    // The rows differ in both rate and channels, so a decoder that reported fixed values would
    // fail one of them. Stereo also checks that interleaved samples are not taken for a tone of
    // another pitch.
    for (Row row : {Row{8000, 1}, Row{16000, 2}}) {
        SCOPED_TRACE(row.rate);
        int rate = 0, channels = 0;
        const std::vector<int16_t> samples =
            fake_media::decodeAac(fake_media::makeAacFrames(20, row.rate, row.channels), &rate, &channels);
        ASSERT_FALSE(samples.empty());
        EXPECT_EQ(rate, row.rate);
        EXPECT_EQ(channels, row.channels);
        // Allows 5 % around 440 Hz, enough for the encoder's start-up and coding loss.
        EXPECT_NEAR(fake_media::toneFrequency(samples, rate, channels), 440.0, 22.0);
    }
    // Three samples are too few to measure a tone, and the answer for that is exactly 0.
    EXPECT_EQ(fake_media::toneFrequency({1, 2, 3}, 8000), 0.0);
}

}  // namespace
