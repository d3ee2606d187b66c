/*
 * Takes the packet kinds with little or no inner structure (wakeup, heartbeat, customer and raw)
 * through packing, unpacking, text forms and Write. Expected bytes are written out by hand, so a
 * mistake shared by packer and parser would still show. Some failure tests also check how many
 * bytes were consumed or written before the error.
 */
#include <gtest/gtest.h>

#include "qerpc/packets/customerpacket.h"
#include "qerpc/packets/hbpacket.h"
#include "qerpc/packets/rawpacket.h"
#include "qerpc/packets/readers.h"
#include "qerpc/packets/wakeuppacket.h"
#include "test_support.h"

namespace pellwin::packets {
namespace {

using testing::Cat;
using testing::H;

TEST(WakeupPacket, PacksAndChecksItsBody) {
    WakeupPacket w;
    EXPECT_EQ(w.Pack().value(), H("2A 02 51 5A"));
    EXPECT_EQ(w.Debug(), "WakeupPacket, Hex: 2a02");
    EXPECT_EQ(w.String(), "WakeupPacket, types: 2, flag: 10, length: 2");

    struct Row {
        const char* body;
        const char* err;
    } rows[] = {
        {"51 5A", nullptr},
        {"51 41", "wakeup body: 65(90)"},
        {"", "wakeup var header: 0(81)"},
        {"51", "wakeup body: 0(90)"},
        {"52 5A", "wakeup var header: 82(81)"},
    };
    // Errors read as found(wanted) in decimal, with 81 for Q and 90 for Z. A missing byte counts
    // as 0 and raises no EOF: an empty body fails on the first byte, a lone 51 on the second.
    for (const auto& r : rows) {
        Bytes body = H(r.body);
        BytesReader br(body);
        WakeupPacket u;
        auto st = u.Unpack(br);
        if (!r.err) {
            EXPECT_TRUE(st.ok()) << r.body;
        } else {
            ASSERT_FALSE(st.ok()) << r.body;
            EXPECT_EQ(st.error().text(), r.err);
        }
    }

    // Flag 8 is read but does not pack.
    Bytes wire = H("28 02 51 5A");
    BytesReader r(wire);
    auto got = ReadTCPPacket(r);
    ASSERT_TRUE(got.ok());
    auto* read = PacketAs<WakeupPacket>(got.value());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Flag, 8);
    EXPECT_EQ(read->Pack().error().text(), "flag: 8, not support in MessageType: 2");
}

TEST(HBPacket, StreamAndDatagramForms) {
    HBPacket hb;
    EXPECT_EQ(hb.Pack().value(), H("38 00"));
    EXPECT_EQ(hb.Debug(), "HBPacket, Hex: 3800");
    EXPECT_EQ(hb.String(), "HBPacket, types: 3, flag: 8, length: 0");
    HBPacket dg;
    ASSERT_TRUE(dg.SetProtocol(2).ok());
    EXPECT_EQ(dg.Pack().value(), H("51 70 38 00"));
    EXPECT_EQ(dg.Debug(), "HBPacket, Hex: 51703800");

    // A body is accepted and ignored; the next frame follows it.
    Bytes wire = H("38 03 AA BB CC 38 00");
    // The reader must step over the three body bytes that the heartbeat does not use; otherwise AA
    // would be taken for the next frame's first byte.
    BytesReader r(wire);
    auto first = ReadTCPPacket(r);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.value()->Kind(), PacketKind::Heartbeat);
    auto second = ReadTCPPacket(r);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.value()->Header()->Length, 0u);
}

TEST(CustomerPacket, PayloadIsTheBody) {
    CustomerPacket c;
    c.Payload = ToBytes("opaque");
    Bytes wire = c.Pack().value();
    EXPECT_EQ(wire, Cat(H("78 06"), ToBytes("opaque")));
    EXPECT_EQ(c.String(), "CustomerPacket, types: 7, flag: 8, length: 6");
    EXPECT_EQ(c.Debug(), "CustomerPacket, types: 7, flag: 8, length: 6,Payload: 6.");
    BytesReader r(wire);
    auto got = ReadTCPPacket(r);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(ToString(PacketAs<CustomerPacket>(got.value())->Payload), "opaque");
}

TEST(CustomerPacket, BodyOverTheLimit) {
    Bytes body(8388609, 0);
    CustomerPacket c;
    // Unpack sees a body without a header, so Length is set by hand. At 8388609, one over the
    // limit, it must refuse before the reader moves.
    c.Length = body.size();
    BytesReader r(body);
    EXPECT_EQ(c.Unpack(r).error().text(), "CustomerPacket.Pyaload length over: 8388608");
    EXPECT_EQ(r.position(), 0u);
}

TEST(RawPacket, TextsAndBytes) {
    RawPacket small;
    small.Payload = H("01 02 03");
    small.Len = 3;
    EXPECT_EQ(small.String(), "len: 3");
    EXPECT_EQ(small.Debug(), "len: 3, hex: [010203]");
    EXPECT_EQ(small.Pack().value(), small.Payload);
    RawPacket big;
    big.Payload = H("01 02 03 04 05 06 07 08");
    big.Len = 8;
    // The dump stops after six bytes without a mark, so the printed length of 8 is what tells that
    // something was left out.
    EXPECT_EQ(big.Debug(), "len: 8, hex: [010203040506]");
    // A raw packet has no frame header, so code that handles mixed kinds must expect null here.
    EXPECT_EQ(big.Header(), nullptr);
    BytesWriter w;
    EXPECT_EQ(big.Write(w).value(), 8u);
    EXPECT_EQ(w.data, big.Payload);
}

using testing::CountingReader;

TEST(ReadRawPacket, OneReadOfAtMost1400) {
    // Of the 3000 bytes on offer one call takes 1400; the rest stays in the reader for a later
    // call.
    CountingReader r(Bytes(3000, 0x11));
    auto got = ReadRawPacket(r);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.lastAsk, 1400u);
    auto* raw = PacketAs<RawPacket>(got.value());
    EXPECT_EQ(raw->Len, 1400);
    EXPECT_EQ(raw->Payload.size(), 1400u);
    CountingReader empty(Bytes{});
    EXPECT_TRUE(ReadRawPacket(empty).error().isEof());
}

// A writer that takes only part of what it is given.
class HalfWriter : public Writer {
public:
    Result<size_t> Write(const uint8_t*, size_t n) override { return n / 2; }
};

TEST(QEPacketWrite, ShortWriteAndPackFailure) {
    CustomerPacket c;
    c.Payload = ToBytes("abcd");
    HalfWriter half;
    auto w = c.Write(half);
    ASSERT_FALSE(w.ok());
    EXPECT_EQ(w.error().kind(), Error::Kind::ShortWrite);
    // The frame is 78 04 and four payload bytes, six in all, and the writer takes half. The count
    // of 3 comes back together with the error.
    EXPECT_EQ(w.value(), 3u);

    WakeupPacket bad;
    bad.Flag = 8;
    BytesWriter out;
    // Write packs first, and flag 8 fails there, so the writer must not have received a single
    // byte.
    auto failed = bad.Write(out);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.value(), 0u);
    EXPECT_TRUE(out.data.empty());
}

}  // namespace
}  // namespace pellwin::packets
