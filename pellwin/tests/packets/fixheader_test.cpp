#include "qerpc/packets/fixheader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "qerpc/packets/avpacket.h"
#include "qerpc/packets/readers.h"
#include "qerpc/packets/varint.h"
#include "qerpc/packets/wakeuppacket.h"
#include "test_support.h"

namespace pellwin::packets {
namespace {

using testing::H;

TEST(CheckFirstByte, ReaderTable) {
    struct Row {
        uint8_t b;
        const char* err;  // nullptr: accepted
    } rows[] = {
        {0x18, "types: 1, not support, value: 18"},
        {0x98, "types: 9, not support, value: 98"},
        {0x08, "types: 0, not support, value:  8"},
        {0xF8, "types: 15, not support, value: f8"},
        {0x3A, "flag: 10, not support in types: 3, value: 3a"},
        {0x39, "flag: 9, not support in types: 3, value: 39"},
        {0x67, "flag: 7, not support in types: 6, value: 67"},
        {0x2A, nullptr}, {0x28, nullptr}, {0x38, nullptr}, {0x48, nullptr}, {0x49, nullptr},
        {0x58, nullptr}, {0x59, nullptr}, {0x68, nullptr}, {0x69, nullptr}, {0x6A, nullptr},
        {0x78, nullptr}, {0x88, nullptr},
        {0x4A, "flag: 10, not support in types: 4, value: 4a"},
        {0x7A, "flag: 10, not support in types: 7, value: 7a"},
        {0x29, "flag: 9, not support in types: 2, value: 29"},
        {0x87, "flag: 7, not support in types: 8, value: 87"},
    };
    for (const auto& r : rows) {
        auto got = checkFirstByte(r.b);
        SCOPED_TRACE(Sprintf("byte %x", r.b));
        if (!r.err) {
            ASSERT_TRUE(got.ok());
            EXPECT_EQ(got.value().type, r.b >> 4);
            EXPECT_EQ(got.value().flag, r.b & 0x0F);
        } else {
            ASSERT_FALSE(got.ok());
            EXPECT_EQ(got.error().text(), r.err);
        }
    }
}

TEST(FixHeaderPack, ErrorsInOrder) {
    struct Row {
        uint8_t type, flag;
        uint64_t length;
        const char* err;
    } rows[] = {
        {2, 8, 0, "flag: 8, not support in MessageType: 2"},
        {3, 10, 0, "flag: 10, not support in MessageType: 3"},
        {7, 9, 0, "flag: 9, not support in MessageType: 7"},
        {8, 10, 0, "flag: 10, not support in MessageType: 8"},
        {4, 10, 0, "MessageType: 4(PBBIN/PBJSON), flag: 10, 不匹配"},
        {5, 7, 0, "MessageType: 5(PBBIN/PBJSON), flag: 7, 不匹配"},
        {6, 11, 0, "MessageType: 6(AV), flag: 11, 不匹配"},
        {6, 7, 0, "MessageType: 6(AV), flag: 7, 不匹配"},
        {1, 8, 0, "types: 1, not support"},
        {9, 8, 0, "types: 9, not support"},
        // The flag test comes before the length test.
        {3, 9, 8388609, "flag: 9, not support in MessageType: 3"},
        {4, 8, 8388609, "Length(8388609) over 8388608"},
    };
    for (const auto& r : rows) {
        FixHeader h;
        h.MessageType = r.type;
        h.Flag = r.flag;
        h.Length = r.length;
        auto got = h.Pack();
        ASSERT_FALSE(got.ok()) << r.err;
        EXPECT_EQ(got.error().text(), r.err);
    }
}

TEST(FixHeaderPack, FramingAndLimit) {
    FixHeader h;
    h.MessageType = 3;
    h.Flag = 8;
    EXPECT_EQ(h.Pack().value(), H("38 00"));
    h.protoType = 2;
    EXPECT_EQ(h.Pack().value(), H("51 70 38 00"));
    EXPECT_EQ(h.RawHeader, H("51 70 38 00"));
    h.protoType = 1;
    h.MessageType = 4;
    h.Length = 8388608;
    EXPECT_EQ(h.Pack().value(), H("48 80 80 80 04"));
    h.MessageType = 2;
    h.Flag = 10;
    h.Length = 2;
    EXPECT_EQ(h.Pack().value(), H("2A 02"));
}

// The one table of types and flags, row by row as the protocol has it.
TEST(TypeTable, FlagsEachTypeReadsAndPacks) {
    struct Row {
        uint8_t type;
        std::vector<uint8_t> reads, packs;
    } const rows[] = {
        {2, {8, 10}, {10}},  // a wake-up probe with flag 8 is read, never sent
        {3, {8}, {8}},
        {4, {8, 9}, {8, 9}},
        {5, {8, 9}, {8, 9}},
        {6, {8, 9, 10}, {8, 9, 10}},
        {7, {8}, {8}},
        {8, {8}, {8}},
    };
    for (uint8_t type = 0; type < 16; ++type) {
        const TypeRule* rule = FindTypeRule(type);
        const Row* row = nullptr;
        for (const Row& r : rows)
            if (r.type == type) row = &r;
        ASSERT_EQ(rule != nullptr, row != nullptr) << int(type);
        for (uint8_t flag = 0; flag < 16; ++flag) {
            SCOPED_TRACE(Sprintf("type %d flag %d", type, flag));
            auto in = [&](const std::vector<uint8_t>& v) {
                return row != nullptr && std::find(v.begin(), v.end(), flag) != v.end();
            };
            // Both directions go through the table.
            EXPECT_EQ(checkFirstByte(static_cast<uint8_t>(type << 4 | flag)).ok(), in(row ? row->reads : std::vector<uint8_t>{}));
            FixHeader h;
            h.MessageType = type;
            h.Flag = flag;
            EXPECT_EQ(h.Pack().ok(), in(row ? row->packs : std::vector<uint8_t>{}));
        }
    }
}

TEST(TypeTable, WakeupWithFlagEightIsReadButNotPacked) {
    WakeupPacket w;
    w.Flag = kFlagPlain;
    auto packed = w.Pack();
    ASSERT_FALSE(packed.ok());
    EXPECT_EQ(packed.error().text(), "flag: 8, not support in MessageType: 2");

    Bytes frame = H("28 02 51 5a");
    BytesReader r(frame);
    auto got = ReadTCPPacket(r);
    ASSERT_TRUE(got.ok()) << got.error().text();
    auto* read = PacketAs<WakeupPacket>(got.value());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Flag, kFlagPlain);
    EXPECT_EQ(read->BodyByte, 'Z');
}

// Every pair the table lets a packer send comes back through the stream
// reader as the same type, flag and body length.
TEST(TypeTable, EveryPackedPairReadsBack) {
    int pairs = 0;
    for (uint8_t type = 0; type < 16; ++type) {
        const TypeRule* rule = FindTypeRule(type);
        if (rule == nullptr) continue;
        for (uint8_t flag = 0; flag < 16; ++flag) {
            if (!rule->packs(flag)) continue;
            SCOPED_TRACE(Sprintf("type %d flag %d", type, flag));
            PacketPtr p = NewQEPacketWithHeader(kProtoStream, type, flag, 0, {});
            ASSERT_NE(p, nullptr);
            if (auto* av = PacketAs<AVPacket>(p)) av->Source = 1;  // flags 9 and 10 carry a source
            auto frame = p->Pack();
            ASSERT_TRUE(frame.ok()) << frame.error().text();
            BytesReader r(frame.value());
            auto back = ReadTCPPacket(r);
            ASSERT_TRUE(back.ok()) << back.error().text();
            EXPECT_EQ(back.value()->Kind(), p->Kind());
            EXPECT_EQ(back.value()->Header()->MessageType, type);
            EXPECT_EQ(back.value()->Header()->Flag, flag);
            EXPECT_EQ(back.value()->Header()->Length, p->Header()->Length);
            EXPECT_EQ(r.remaining(), 0u);
            ++pairs;
        }
    }
    EXPECT_EQ(pairs, 11);
}

TEST(FixHeader, SetProtocolAndTexts) {
    FixHeader h;
    for (int t : {0, 3, -1, 256}) EXPECT_EQ(h.SetProtocol(t).error().text(), Sprintf("Protocol type: %d, not support", t));
    EXPECT_TRUE(h.SetProtocol(1).ok());
    EXPECT_TRUE(h.SetProtocol(2).ok());
    EXPECT_EQ(h.protoType, 2);

    Bytes rest = H("05");
    BytesReader r(rest);
    FixHeader u;
    ASSERT_TRUE(u.Unpack(0x48, r).ok());
    EXPECT_EQ(u.String(), "FixHeader, types: 4, flag: 8, length: 5");
    EXPECT_EQ(u.Debug(), "FixHeader, types: 4, flag: 8, length: 5, Bytes: [4805].");
}

TEST(FixHeader, UnpackStopsAtAValidationFailure) {
    Bytes rest = H("05");
    BytesReader r(rest);
    FixHeader u;
    EXPECT_FALSE(u.Unpack(0x18, r).ok());
    EXPECT_EQ(r.remaining(), 1u);
    EXPECT_EQ(u.RawHeader, H("18"));
}

TEST(DecodeVarint, Cases) {
    struct Row {
        const char* in;
        int max;
        uint64_t value;
        size_t consumed;
    } rows[] = {
        {"00", 4, 0, 1},
        {"7f", 4, 127, 1},
        {"ac 02", 4, 300, 2},
        {"ff ff ff 7f", 4, 0xFFFFFFF, 4},
        {"80 80 80 80 01", 4, 0, 4},  // four continuation bytes: incomplete, 0
        {"80 80", 4, 0, 2},           // cut off by the end of data
        {"", 4, 0, 0},
        {"ff ff ff ff ff ff ff ff ff 01", 10, UINT64_MAX, 10},
        {"ff ff ff ff ff ff ff ff ff 02", 10, 0, 10},  // overflow
    };
    for (const auto& r : rows) {
        Bytes in = H(r.in);
        BytesReader br(in);
        Varint v = decodeVarint(br, r.max);
        EXPECT_EQ(v.value, r.value) << r.in;
        EXPECT_EQ(v.raw.size(), r.consumed) << r.in;
        EXPECT_EQ(br.position(), r.consumed) << r.in;
    }
    for (uint64_t v : {uint64_t{0}, uint64_t{1}, uint64_t{127}, uint64_t{128}, uint64_t{0xFFFFFFF}, UINT64_MAX}) {
        Bytes enc;
        AppendVarint(enc, v);
        BytesReader br(enc);
        EXPECT_EQ(decodeVarint(br, 10).value, v);
    }
}

TEST(FrameDump, CutsAfterThirtyTwoBodyBytes) {
    Bytes body(33, 0xab);
    std::string d = FrameDump(H("48 21"), body);
    EXPECT_EQ(d, "4821" + HexEncode(Bytes(32, 0xab)) + "…");
    EXPECT_EQ(FrameDump(H("48 02"), H("01 02")), "48020102");
}

}  // namespace
}  // namespace pellwin::packets
