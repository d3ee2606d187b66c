// The JPEG maker's pictures are whole JPEG files a decoder reads at the
// asked size, and consecutive pictures differ.
#include <gtest/gtest.h>

#include "fake_media/jpeg_maker.h"

namespace fake_media {
namespace {

TEST(JpegMaker, WholeDecodablePicturesThatChange) {
    const auto frames = makeJpegFrames(3, 320, 240);
    ASSERT_EQ(frames.size(), 3u);
    for (const auto& f : frames) {
        // Guards the indexing below, from the front and from the back.
        ASSERT_GT(f.size(), 4u);
        EXPECT_EQ(f[0], 0xFF);
        EXPECT_EQ(f[1], 0xD8);
        EXPECT_EQ(f[2], 0xFF);
        // The end marker must be the very last two bytes, so neither a cut file nor trailing
        // padding passes.
        EXPECT_EQ(f[f.size() - 2], 0xFF);
        EXPECT_EQ(f[f.size() - 1], 0xD9);
        const JpegSize size = decodeJpegSize(f);
        EXPECT_EQ(size.width, 320);
        EXPECT_EQ(size.height, 240);
    }
    EXPECT_NE(frames[0], frames[1]);
    // A separate call starting at picture 1 must match byte for byte, which also shows that the
    // encoder carries nothing over from picture 0.
    EXPECT_EQ(makeJpegFrames(1, 320, 240, 1)[0], frames[1]) << "picture i is test picture first + i";
}

TEST(JpegMaker, QualityChangesTheSize) {
    const auto fine = makeJpegFrames(1, 640, 480, 0, 2);
    const auto coarse = makeJpegFrames(1, 640, 480, 0, 31);
    ASSERT_EQ(fine.size(), 1u);
    ASSERT_EQ(coarse.size(), 1u);
    // Quantiser 2 keeps more detail than 31, so the same picture takes more bytes.
    EXPECT_GT(fine[0].size(), coarse[0].size());
    EXPECT_EQ(decodeJpegSize(Bytes{0xFF, 0xD8, 0xFF, 0x00}).width, 0) << "a broken picture has no size";
}

}  // namespace
}  // namespace fake_media
