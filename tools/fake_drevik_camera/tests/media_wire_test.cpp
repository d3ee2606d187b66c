// Byte layout of the media payloads the fake camera sends: every field at its
// offset, every unread byte zero (or the fill asked for), and the
// deliberately broken forms.
#include "fake_drevik_camera/media_wire.h"

#include <gtest/gtest.h>

#include <set>

#include "camera_client.h"

using fake_drevik::Bytes;
using fake_drevik::MediaFrame;
using fake_drevik::WireFault;
using fake_drevik_test::le;

namespace {

struct Field {
    size_t at;
    int width;
    uint64_t value;
};

MediaFrame video() {
    MediaFrame f;
    f.type = 2;
    f.timestamp = 0x0102030405060708ull;
    f.codec = 0x1112;
    f.width = 0x2122;
    f.height = 0x3132;
    f.value_c = 0x4142;
    f.value_d = 0x5152;
    f.value_e = 0x6162;
    f.data = {0xA1, 0xA2, 0xA3};
    return f;
}

MediaFrame audio() {
    MediaFrame f;
    f.type = fake_drevik::kAudioFrame;
    f.timestamp = 0x1122334455667788ull;
    f.codec = 0x0A0B;
    f.channels = 2;
    f.sample_rate = 0x00001F40;
    f.sample_width = 0x01020304;
    f.data = {0xB1, 0xB2};
    return f;
}

// Every field where the table says, the data after the header, `unread` elsewhere.
void expectLayout(const Bytes& payload, size_t header, const std::vector<Field>& fields, const Bytes& data,
                  uint8_t unread = 0) {
    ASSERT_EQ(payload.size(), header + data.size());
    std::set<size_t> written;
    for (const Field& f : fields) {
        EXPECT_EQ(le(payload, f.at, f.width), f.value) << "field at " << f.at;
        for (int i = 0; i < f.width; ++i) written.insert(f.at + i);
    }
    for (size_t i = 0; i < header; ++i)
        if (written.count(i) == 0) {
            EXPECT_EQ(payload[i], unread) << "unread byte " << i;
        }
    EXPECT_EQ(Bytes(payload.begin() + static_cast<std::ptrdiff_t>(header), payload.end()), data);
}

struct Layout {
    const char* name;
    Bytes (*encode)(const MediaFrame&, const WireFault&);
    MediaFrame frame;
    size_t header;
    std::vector<Field> fields;
};

std::vector<Layout> layouts() {
    const MediaFrame v = video();
    const MediaFrame a = audio();
    return {
        {"new video", fake_drevik::encodeNewMedia, v, 40,
         {{1, 1, 2}, {4, 4, 3}, {8, 8, v.timestamp}, {16, 2, 0x1112}, {18, 2, 0x2122}, {20, 2, 0x3132},
          {22, 2, 0x4142}, {24, 2, 0x5152}, {26, 2, 0x6162}}},
        {"new audio", fake_drevik::encodeNewMedia, a, 40,
         {{1, 1, 4}, {4, 4, 2}, {8, 8, a.timestamp}, {16, 2, 0x0A0B}, {18, 2, 2}, {20, 4, 0x1F40},
          {24, 4, 0x01020304}}},
        {"old video", fake_drevik::encodeOldVideo, v, 32,
         {{0, 4, 32}, {4, 2, 0x1112}, {6, 2, 0x2122}, {8, 2, 0x3132}, {10, 2, 0x5152}, {12, 2, 0x4142},
          {14, 2, 2}, {16, 4, 3}, {20, 1, 0x62}, {24, 8, v.timestamp}}},
        // The codec's field is 4 bytes; its upper half counts as unread.
        {"old audio", fake_drevik::encodeOldAudio, a, 32,
         {{0, 2, 32}, {2, 1, 2}, {4, 2, 0x0A0B}, {8, 4, 0x1F40}, {12, 4, 0x01020304}, {16, 4, 2},
          {24, 8, a.timestamp}}},
    };
}

}  // namespace

TEST(MediaWire, HeadersLayTheirFieldsAtTheirOffsets) {
    for (const Layout& l : layouts()) {
        SCOPED_TRACE(l.name);
        expectLayout(l.encode(l.frame, {}), l.header, l.fields, l.frame.data);
    }
}

// The fill lands on the unread bytes only, and the padding of the old
// formats sits between header and data, counted by the offset field.
TEST(MediaWire, FillAndPaddingLeaveTheFieldsAlone) {
    for (const Layout& l : layouts()) {
        SCOPED_TRACE(l.name);
        WireFault filled;
        filled.fill = 0xEE;
        expectLayout(l.encode(l.frame, filled), l.header, l.fields, l.frame.data, 0xEE);

        if (l.header != fake_drevik::kOldMediaHeader) continue;
        WireFault padded = filled;
        padded.padding = 12;
        std::vector<Field> fields = l.fields;
        fields[0].value = 44;  // the offset field; bytes 32..43 are unread
        expectLayout(l.encode(l.frame, padded), 44, fields, l.frame.data, 0xEE);
    }
    EXPECT_EQ(fake_drevik::encodeNewMedia(video(), fake_drevik::padded(12)), fake_drevik::encodeNewMedia(video()))
        << "the new format's data always follows its header";
}

TEST(MediaWire, LiveFramesTakeTheCommandOfTheirFormat) {
    MediaFrame d;
    d.type = fake_drevik::kDataFrame;
    d.data = fake_drevik::encodeStreamDescription("v=0");
    struct Case {
        MediaFrame frame;
        fake_drevik::MediaFormat format;
        uint32_t command;
        Bytes payload;
    } const cases[] = {
        {video(), fake_drevik::MediaFormat::New, 0x11011002, fake_drevik::encodeNewMedia(video())},
        {audio(), fake_drevik::MediaFormat::New, 0x11011002, fake_drevik::encodeNewMedia(audio())},
        {d, fake_drevik::MediaFormat::New, 0x11011002, fake_drevik::encodeNewMedia(d)},
        {video(), fake_drevik::MediaFormat::Old, 0x10061002, fake_drevik::encodeOldVideo(video())},
        {audio(), fake_drevik::MediaFormat::Old, 0x10081002, fake_drevik::encodeOldAudio(audio())},
        {d, fake_drevik::MediaFormat::Old, 0x10061004, Bytes{'v', '=', '0'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const fake_drevik::LivePayload p = fake_drevik::encodeLive(c.frame, c.format);
        EXPECT_EQ(p.command, c.command);
        EXPECT_EQ(p.payload, c.payload);
    }
    // A new-format data frame carries only type and length.
    expectLayout(fake_drevik::encodeNewMedia(d), 40, {{1, 1, 5}, {4, 4, 3}}, d.data);
}

TEST(MediaWire, FaultsBreakOnlyWhatTheyName) {
    const MediaFrame v = video();
    MediaFrame odd = v;
    odd.type = 3;
    const WireFault longer = fake_drevik::declaredLength(1000);
    const WireFault far = fake_drevik::dataOffset(70000);
    const WireFault cut = fake_drevik::cutTo(20);
    struct Case {
        const char* name;
        Bytes payload;
        size_t at;
        int width;
        uint64_t value;
        size_t size;
    } const cases[] = {
        {"new, length past the data", fake_drevik::encodeNewMedia(v, longer), 4, 4, 1000, 43},
        {"new, frame type 3", fake_drevik::encodeNewMedia(odd), 1, 1, 3, 43},
        {"new, cut inside the header", fake_drevik::encodeNewMedia(v, cut), 4, 4, 3, 20},
        {"old video, length past the data", fake_drevik::encodeOldVideo(v, longer), 16, 4, 1000, 35},
        {"old video, offset past the payload", fake_drevik::encodeOldVideo(v, far), 0, 4, 70000, 35},
        {"old audio, offset past the payload", fake_drevik::encodeOldAudio(audio(), far), 0, 2, 70000 & 0xFFFF, 34},
        {"old audio, length past the data", fake_drevik::encodeOldAudio(audio(), longer), 16, 4, 1000, 34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.payload.size(), c.size);
        EXPECT_EQ(le(c.payload, c.at, c.width), c.value);
    }
}
