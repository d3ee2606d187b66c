// FLV pieces of the engine: parameter-set readers on FFmpeg's own encodes,
// the decoder configuration records, refused parameter sets, the tag
// framing and the metadata tag.
#include <gtest/gtest.h>

#include <map>

#include "fake_media/media_source.h"
#include "liveengine/flv/avc.h"
#include "liveengine/flv/hevc.h"
#include "liveengine/flv/metadata.h"
#include "liveengine/flv/tag.h"
#include "liveengine/publish/annexb.h"
#include "liveengine/rtmp/amf0.h"

namespace pellwin::liveengine::flv {
namespace {

// The NAL units of an access unit by type (H.264 or H.265 numbering).
std::map<int, Bytes> setsOf(const Bytes& au, bool hevc) {
    std::map<int, Bytes> out;
    auto split = publish::SplitAnnexB(au.data(), au.size());
    EXPECT_TRUE(split.ok());
    if (!split) return out;
    for (const auto& n : split.value()) {
        // The H.264 type is the low five bits of the first byte, so 0x67 gives 7, an SPS. H.265
        // keeps six bits above the lowest one, so 0x42 gives 33, also an SPS.
        int t = hevc ? (n.data[0] >> 1) & 0x3F : n.data[0] & 0x1F;
        // emplace keeps the first unit of a type and ignores later ones, so an access unit with
        // several slices still gives one entry per type. The bytes are copied, so the map does not
        // depend on `au` staying alive.
        out.emplace(t, Bytes(n.data, n.data + n.size));
    }
    return out;
}

// Reads the sizes back out of parameter sets that a real encoder wrote. 640x360 is the telling
// H.264 case: 360 is no multiple of the 16-line macroblock, so the coded height is 368 and the
// reader has to take the cropping off to report 360.
TEST(ParameterSets, PictureSizesOfRealEncodes) {
    struct Case {
        fake_media::VideoCodec codec;
        int w, h;
    };
    const Case cases[] = {
        {fake_media::VideoCodec::H264, 320, 240}, {fake_media::VideoCodec::H264, 176, 144},
        {fake_media::VideoCodec::H264, 640, 360}, {fake_media::VideoCodec::H265, 320, 240},
        {fake_media::VideoCodec::H265, 640, 360},
    };
    for (const auto& c : cases) {
        fake_media::VideoSettings v;
        v.codec = c.codec;
        v.width = c.w;
        v.height = c.h;
        auto frames = fake_media::makeVideoFrames(v, 1);
        ASSERT_EQ(frames.size(), 1u);
        const bool hevc = c.codec == fake_media::VideoCodec::H265;
        auto sets = setsOf(frames[0], hevc);
        if (hevc) {
            // operator[] puts in an empty Bytes when the encode held no such unit, so a missing
            // set reaches the parser as empty input instead of throwing here.
            auto s = ParseHevcSps(sets[33]);
            ASSERT_TRUE(s.ok()) << s.error().text();
            EXPECT_EQ(s.value().width, static_cast<uint32_t>(c.w));
            EXPECT_EQ(s.value().height, static_cast<uint32_t>(c.h));
            EXPECT_EQ(s.value().ptl.profileIdc, 1);  // Main
            EXPECT_TRUE(ParseHevcVps(sets[32].data(), sets[32].size()).ok());
        } else {
            auto s = ParseAvcSps(sets[7]);
            ASSERT_TRUE(s.ok()) << s.error().text();
            EXPECT_EQ(s.value().width, static_cast<uint32_t>(c.w)) << c.w << "x" << c.h;
            EXPECT_EQ(s.value().height, static_cast<uint32_t>(c.h)) << c.w << "x" << c.h;
            // Byte 0 of the SPS is the NAL header, followed by profile, constraint flags and level
            // as whole bytes. They can therefore be compared with the raw unit without any bit
            // reading.
            EXPECT_EQ(s.value().profileIdc, sets[7][1]);
            EXPECT_EQ(s.value().levelIdc, sets[7][3]);
        }
    }
}

TEST(ParameterSets, Records) {
    auto h264 = fake_media::makeH264Frames(1, 320, 240);
    ASSERT_EQ(h264.size(), 1u);
    auto sets = setsOf(h264[0], false);
    auto avc = AvcDecoderConfigurationRecord(sets[7], sets[8]);
    ASSERT_TRUE(avc.ok()) << avc.error().text();
    const Bytes& r = avc.value();
    // The avcC record has 11 bytes besides the sets: six fixed ones, a two-byte SPS length, the
    // PPS count and a two-byte PPS length. With the -1 the check means "at least that much", which
    // leaves room for the extension bytes that High profiles append.
    ASSERT_GT(r.size(), 11 + sets[7].size() + sets[8].size() - 1);
    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(r[1], sets[7][1]);  // profile
    EXPECT_EQ(r[2], sets[7][2]);  // compatibility
    EXPECT_EQ(r[3], sets[7][3]);  // level
    // The upper six bits are reserved and set; the lower two hold the length size minus one, so
    // 0xFF means 3 + 1 = 4.
    EXPECT_EQ(r[4], 0xFF);        // 4-byte lengths
    // Three reserved bits that are set, then a five-bit count: 0xE0 | 1.
    EXPECT_EQ(r[5], 0xE1);        // one SPS
    // The SPS starts at offset 8, after the six fixed bytes and its own two-byte length.
    EXPECT_EQ(Bytes(r.begin() + 8, r.begin() + 8 + static_cast<long>(sets[7].size())), sets[7]);

    auto h265 = fake_media::makeH265Frames(1, 320, 240);
    ASSERT_EQ(h265.size(), 1u);
    auto hs = setsOf(h265[0], true);
    auto hevc = HevcDecoderConfigurationRecord(hs[32], hs[33], hs[34]);
    ASSERT_TRUE(hevc.ok()) << hevc.error().text();
    const Bytes& h = hevc.value();
    // The hvcC header is 23 bytes long, so the size must be above 23 before h[23], the first byte
    // of the first array, may be read.
    ASSERT_GT(h.size(), 23u);
    EXPECT_EQ(h[0], 1);
    EXPECT_EQ(h[1] & 0x1F, 1);   // Main profile from profile_tier_level
    EXPECT_EQ(h[21] & 3, 3);     // 4-byte lengths
    EXPECT_EQ(h[22], 3);         // VPS, SPS, PPS arrays
    // The low six bits of an array's first byte are its NAL type, so the VPS array has to come
    // first.
    EXPECT_EQ(h[23] & 0x3F, 32);
    // The level follows the version byte, the profile byte, four compatibility bytes and six
    // constraint bytes: 1 + 1 + 4 + 6 = 12.
    EXPECT_EQ(h[12], ParseHevcSps(hs[33]).value().ptl.levelIdc);
}

TEST(ParameterSets, BadSetsAreRefused) {
    auto h264 = fake_media::makeH264Frames(1, 320, 240);
    auto sets = setsOf(h264[0], false);
    auto h265 = fake_media::makeH265Frames(1, 320, 240);
    auto hs = setsOf(h265[0], true);
    // Five bytes are the NAL header, profile, constraints, level and one more byte, so the set
    // ends among its variable-length fields.
    Bytes cut264(sets[7].begin(), sets[7].begin() + 5);
    // Eight bytes are the two-byte NAL header, one byte of ids and five of the twelve general
    // profile, tier and level bytes, so the cut falls inside that block.
    Bytes cut265(hs[33].begin(), hs[33].begin() + 8);
    struct Case {
        const char* name;
        bool ok;
    };
    // The calls run while this table is being built; the loop below only reports the stored
    // results by name.
    const Case cases[] = {
        {"h264 cut short", AvcDecoderConfigurationRecord(cut264, sets[8]).ok()},
        {"h264 pps as sps", AvcDecoderConfigurationRecord(sets[8], sets[8]).ok()},
        {"h264 empty pps", AvcDecoderConfigurationRecord(sets[7], Bytes{}).ok()},
        {"h264 one byte", ParseAvcSps(Bytes{0x67}).ok()},
        {"h264 all ones", ParseAvcSps(Bytes(32, 0xFF)).ok()},
        {"h265 cut short", HevcDecoderConfigurationRecord(hs[32], cut265, hs[34]).ok()},
        {"h265 sps as vps", HevcDecoderConfigurationRecord(hs[33], hs[33], hs[34]).ok()},
        {"h265 no pps", HevcDecoderConfigurationRecord(hs[32], hs[33], Bytes{}).ok()},
        {"h265 all ones", ParseHevcSps(Bytes(40, 0xFF)).ok()},
    };
    for (const auto& c : cases) EXPECT_FALSE(c.ok) << c.name;
}

TEST(Framing, HeadersAndMetadata) {
    auto fh = FileHeader(true, true);
    // The flags byte 5 is audio (4) plus video (1), 9 is the header's own length, and the last
    // four zeros are the size of the tag before the first one, which does not exist.
    EXPECT_EQ(Bytes(fh.begin(), fh.end()), (Bytes{'F', 'L', 'V', 1, 5, 0, 0, 0, 9, 0, 0, 0, 0}));
    // Flag 1 is video alone, which pins the argument order: audio first, then video.
    EXPECT_EQ(FileHeader(false, true)[4], 1);
    auto th = TagHeader(9, 0x010203, 0x7A112233);
    // The timestamp is split: its low 24 bits (11 22 33) come first and its top byte (7A) follows
    // as the extension. A plain big-endian write would fail here. The three closing zeros are the
    // stream id.
    EXPECT_EQ(Bytes(th.begin(), th.end()), (Bytes{9, 1, 2, 3, 0x11, 0x22, 0x33, 0x7A, 0, 0, 0}));
    auto vh = VideoTagHeader(true, kCodecHevc, kPacketData);
    // 0x1C is frame type 1 (key) in the high nibble and codec 12 in the low one. Then come the
    // packet type and a three-byte composition time of zero.
    EXPECT_EQ(Bytes(vh.begin(), vh.end()), (Bytes{0x1C, 1, 0, 0, 0}));
    EXPECT_EQ(VideoTagHeader(false, kCodecAvc, kPacketData)[0], 0x27);

    Metadata m;
    m.videoCodecId = kCodecAvc;
    m.width = 320;
    m.height = 240;
    m.frameRate = 25;
    m.audioCodecId = kSoundAac;
    m.audioSampleRate = 44100;
    m.audioChannels = 1;
    Bytes body = OnMetaData(m);
    // The body is decoded again instead of compared byte by byte, so the order of the properties
    // is not fixed by this test.
    auto values = amf0::DecodeAll(body.data(), body.size());
    ASSERT_TRUE(values.ok());
    ASSERT_EQ(values.value().size(), 2u);
    EXPECT_EQ(values.value()[0].Text(), "onMetaData");
    const auto& arr = values.value()[1];
    struct Want {
        const char* name;
        double v;
    };
    for (auto w : {Want{"width", 320}, Want{"height", 240}, Want{"framerate", 25}, Want{"videocodecid", 7},
                   Want{"audiocodecid", 10}, Want{"audiosamplerate", 44100}, Want{"audiochannels", 1}}) {
        const auto* v = arr.Get(w.name);
        ASSERT_NE(v, nullptr) << w.name;
        EXPECT_EQ(v->number, w.v) << w.name;
    }
    // A zero frame rate or audio codec means "unknown" or "none": the property is left out, not
    // written as 0.
    m.frameRate = 0;
    m.audioCodecId = 0;
    Bytes noRate = OnMetaData(m);
    auto v2 = amf0::DecodeAll(noRate.data(), noRate.size());
    ASSERT_TRUE(v2.ok());
    EXPECT_EQ(v2.value()[1].Get("framerate"), nullptr);
    EXPECT_EQ(v2.value()[1].Get("audiocodecid"), nullptr);
}

TEST(AnnexB, Splitting) {
    struct Case {
        const char* name;
        Bytes in;
        std::vector<Bytes> units;  // empty: an error
    };
    // In the second case four zeros stand before the 1; the unit still ends at 7, and none of the
    // zeros count as its data. Empty units are skipped beside a real one, but input that leaves no
    // unit at all is an error.
    const Case cases[] = {
        {"three and four byte codes", {0, 0, 1, 0x67, 1, 0, 0, 0, 1, 0x68, 2}, {{0x67, 1}, {0x68, 2}}},
        {"trailing zeros belong to the next code", {0, 0, 0, 1, 0x65, 7, 0, 0, 0, 0, 1, 0x41}, {{0x65, 7}, {0x41}}},
        {"zero-length units skipped", {0, 0, 1, 0, 0, 1, 0x65, 0, 0, 1}, {{0x65}}},
        {"no start code", {0x65, 1, 2, 3}, {}},
        {"start code only", {0, 0, 0, 1}, {}},
        {"junk in front", {7, 0, 0, 1, 0x65}, {}},
        {"empty", {}, {}},
    };
    for (const auto& c : cases) {
        auto r = publish::SplitAnnexB(c.in.data(), c.in.size());
        if (c.units.empty()) {
            EXPECT_FALSE(r.ok()) << c.name;
            continue;
        }
        ASSERT_TRUE(r.ok()) << c.name;
        std::vector<Bytes> got;
        for (const auto& n : r.value()) got.emplace_back(n.data, n.data + n.size);
        EXPECT_EQ(got, c.units) << c.name;
    }
    // Eleven bytes: a length of 2 with two bytes, then a length of 1 with one byte.
    auto lp = publish::SplitLengthPrefixed(Bytes{0, 0, 0, 2, 0x65, 1, 0, 0, 0, 1, 0x41}.data(), 11);
    ASSERT_TRUE(lp.ok());
    EXPECT_EQ(lp.value().size(), 2u);
    // The prefix claims nine bytes and one follows, so the splitter must refuse it and not read
    // past the end.
    Bytes past{0, 0, 0, 9, 0x65};
    EXPECT_FALSE(publish::SplitLengthPrefixed(past.data(), past.size()).ok());
}

}  // namespace
}  // namespace pellwin::liveengine::flv
