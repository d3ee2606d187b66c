/*
 * Feeds hand-written frames to the stream and datagram readers and compares exact error text,
 * error kind and the packet returned. A frame is a byte with the type in its high and the flag in
 * its low four bits, a length in up to four 7-bit groups, then the body; datagrams put 51 70 in
 * front. On a stream two failures are told apart: a bad header or short body gives no packet,
 * while a complete body that does not decode gives both packet and error and leaves the reader at
 * the next frame.
 */
#include "qerpc/packets/readers.h"

#include <gtest/gtest.h>

#include "qerpc/packets/avpacket.h"
#include "qerpc/packets/cmdpacket.h"
#include "qerpc/packets/customerpacket.h"
#include "qerpc/packets/filepacket.h"
#include "qerpc/packets/hbpacket.h"
#include "qerpc/packets/wakeuppacket.h"
#include "test_support.h"

namespace pellwin::packets {
namespace {

using testing::Cat;
using testing::H;
using testing::RandomBytes;
using testing::RunKey;

using testing::CountingReader;

TEST(ReadTCPPacket, HeaderFailures) {
    struct Row {
        const char* name;
        Bytes wire;
        const char* err;
        Error::Kind kind;
    } rows[] = {
        {"empty stream", H(""), "EOF", Error::Kind::Eof},
        {"type 1", H("18 00"), "types: 1, not support, value: 18", Error::Kind::Other},
        {"type 9", H("98 00"), "types: 9, not support, value: 98", Error::Kind::Other},
        {"type 0", H("08 00"), "types: 0, not support, value:  8", Error::Kind::Other},
        {"hb flag 10", H("3A 00"), "flag: 10, not support in types: 3, value: 3a", Error::Kind::Other},
        {"over limit", H("48 81 80 80 04"), "Length(8388609) over 8388608", Error::Kind::Other},
        {"body cut short", H("78 05 41 42"), "unexpected EOF", Error::Kind::UnexpectedEof},
        {"body missing", H("78 05"), "unexpected EOF", Error::Kind::UnexpectedEof},
    };
    for (const auto& r : rows) {
        CountingReader tr(r.wire);
        auto got = ReadTCPPacket(tr);
        ASSERT_FALSE(got.ok()) << r.name;
        EXPECT_FALSE(got.hasValue()) << r.name;
        EXPECT_EQ(got.error().text(), r.err) << r.name;
        EXPECT_EQ(got.error().kind(), r.kind) << r.name;
    }
}

TEST(ReadTCPPacket, LengthOverTheLimitFailsBeforeAnyBodyByte) {
    // The length groups run lowest first: 81 80 80 04 is 1 + 4 * 2^21 = 8388609, one past the
    // limit. The 64 filler bytes must stay unread, so the position has to be 5: one type byte and
    // four length bytes.
    CountingReader tr(Cat(H("78 81 80 80 04"), Bytes(64, 0x33)));
    auto got = ReadTCPPacketAdv(tr, true, RunKey());
    EXPECT_EQ(got.error().text(), "Length(8388609) over 8388608");
    EXPECT_EQ(tr.pos, 5u);

    // Exactly the limit is a valid frame.
    Bytes body(8388608, 0x44);
    // 80 80 80 04 is 4 * 2^21 = 8388608, so the limit itself is inclusive.
    CountingReader big(Cat(H("78 80 80 80 04"), body));
    auto ok = ReadTCPPacket(big);
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(PacketAs<CustomerPacket>(ok.value())->Payload.size(), 8388608u);
}

TEST(ReadTCPPacket, FourContinuationBytesMeanAnEmptyBody) {
    // The length ends after its fourth byte even when that byte still has its top bit set, and the
    // four groups here add up to 0. Were a fifth byte taken, 2A would be swallowed and the wakeup
    // frame behind it lost.
    CountingReader tr(H("38 80 80 80 80 2A 02 51 5A"));
    auto hb = ReadTCPPacket(tr);
    ASSERT_TRUE(hb.ok());
    EXPECT_EQ(hb.value()->Kind(), PacketKind::Heartbeat);
    EXPECT_EQ(hb.value()->Header()->Length, 0u);
    EXPECT_EQ(hb.value()->Header()->RawHeader, H("38 80 80 80 80"));
    auto wake = ReadTCPPacket(tr);
    ASSERT_TRUE(wake.ok());
    EXPECT_EQ(wake.value()->Kind(), PacketKind::Wakeup);
}

TEST(ReadTCPPacket, EmptyCommandFrameIsNotAnEndOfStream) {
    CountingReader tr(H("48 00 38 00"));
    auto got = ReadTCPPacket(tr);
    ASSERT_FALSE(got.ok());
    ASSERT_TRUE(got.hasValue());
    EXPECT_EQ(got.value()->Kind(), PacketKind::Cmd);
    EXPECT_EQ(got.error().text(), "packets.ReadTCPPacket(), EOF, Data: 4800");
    // The EOF met inside the empty body is wrapped as kind Other. A read loop that stops on kind
    // Eof would otherwise take one bad frame for a closed connection.
    EXPECT_EQ(got.error().kind(), Error::Kind::Other);
    // The stream stays framed: the next frame reads.
    auto next = ReadTCPPacket(tr);
    ASSERT_TRUE(next.ok());
    EXPECT_EQ(next.value()->Kind(), PacketKind::Heartbeat);
}

TEST(ReadTCPPacket, BodyFailureReturnsRecordAndKeepsFraming) {
    // Command flag byte 0x1C (cipher 7), then a heartbeat.
    Bytes wire = H("48 05 01 0C 1C 41 42 38 00");
    CountingReader tr(wire);
    auto got = ReadTCPPacketAdv(tr, true, RunKey());
    ASSERT_FALSE(got.ok());
    ASSERT_TRUE(got.hasValue());
    EXPECT_EQ(got.error().text(), "packets.ReadTCPPacketAdv(), crypt type not support: 7, Data: 4805010c1c4142");
    auto* cmd = PacketAs<CmdPacket>(got.value());
    ASSERT_NE(cmd, nullptr);
    // The id 0C = 12 is parsed before the cipher is looked up, so the record returned with the
    // error already holds it.
    EXPECT_EQ(cmd->CmdID, 12u);
    auto next = ReadTCPPacketAdv(tr, true, RunKey());
    ASSERT_TRUE(next.ok());
}

TEST(ReadTCPPacket, DataDumpStopsAfterThirtyTwoBodyBytes) {
    // Cipher 3 with a body that is no multiple of 16: the dump is cut.
    Bytes body = Cat(H("01 0C 0C"), Bytes(47, 0x77));
    Bytes wire = Cat(H("48 32"), body);
    CountingReader tr(wire);
    auto got = ReadTCPPacket(tr);
    ASSERT_FALSE(got.ok());
    // The frame length 0x32 is 50: three field bytes and 47 of payload, and the message counts the
    // payload alone. The Chinese words mean "not a multiple of 16". The dump shows both header
    // bytes, 32 of the 50 body bytes and an ellipsis for the rest.
    std::string want = "packets.ReadTCPPacket(), AesCBCDecrypt, data length: 47, 不是 16的整数倍, Data: 4832" +
                       HexEncode(Bytes(body.begin(), body.begin() + 32)) + "…";
    EXPECT_EQ(got.error().text(), want);
}

TEST(ReadTCPPacket, ConstructorsAndKeys) {
    Bytes key = RandomBytes(23);
    auto cmd = NewQEPacketWithHeader(1, 4, 8, 0, {});
    ASSERT_TRUE(PacketAs<CmdPacket>(cmd));
    EXPECT_TRUE(PacketAs<CmdPacket>(cmd)->AutoCrypt);
    EXPECT_EQ(PacketAs<CmdPacket>(cmd)->Key, RunKey());
    auto json = NewQEPacketWithHeader(1, 5, 9, 0, {});
    EXPECT_TRUE(PacketAs<CmdPacket>(json));
    auto av = NewQEPacketWithHeader(1, 6, 8, 0, {});
    // Without the Adv form a command packet decrypts by itself, while an AV packet waits for an
    // explicit Decrypt(). Both take the default key.
    EXPECT_FALSE(PacketAs<AVPacket>(av)->AutoCrypt);
    EXPECT_EQ(PacketAs<AVPacket>(av)->Key, RunKey());
    auto file = NewQEPacketWithHeaderAdv(1, 8, 8, 0, {}, false, key);
    // False was passed, yet AutoCrypt is on: a file packet takes neither the switch nor the key
    // from its caller.
    EXPECT_TRUE(PacketAs<FilePacket>(file)->AutoCrypt);
    EXPECT_EQ(PacketAs<FilePacket>(file)->Key, RunKey());  // the given key is not used
    auto cmdAdv = NewQEPacketWithHeaderAdv(2, 4, 9, 17, H("51 70 49 11"), false, key);
    auto* c = PacketAs<CmdPacket>(cmdAdv);
    EXPECT_FALSE(c->AutoCrypt);
    EXPECT_EQ(c->Key, key);
    EXPECT_EQ(c->protoType, 2);
    EXPECT_EQ(c->Flag, 9);
    EXPECT_EQ(c->Length, 17u);
    EXPECT_EQ(c->RawHeader, H("51 70 49 11"));
    auto avAdv = NewQEPacketWithHeaderAdv(1, 6, 10, 0, {}, true, key);
    EXPECT_TRUE(PacketAs<AVPacket>(avAdv)->AutoCrypt);
    EXPECT_EQ(PacketAs<AVPacket>(avAdv)->Key, key);
    auto wake = NewQEPacketWithHeaderAdv(1, 2, 10, 2, {}, true, key);
    // Both fixed body bytes are filled in by construction, before a body has been read.
    EXPECT_EQ(PacketAs<WakeupPacket>(wake)->VarHeaderByte, 'Q');
    EXPECT_EQ(PacketAs<WakeupPacket>(wake)->BodyByte, 'Z');
    EXPECT_TRUE(PacketAs<HBPacket>(NewQEPacketWithHeader(1, 3, 8, 0, {})));
    EXPECT_TRUE(PacketAs<CustomerPacket>(NewQEPacketWithHeader(1, 7, 8, 0, {})));
    // Types outside 2 to 8 give a null pointer and no error, so a caller has to test the result.
    for (uint8_t t : {0, 1, 9, 15}) EXPECT_EQ(NewQEPacketWithHeader(1, t, 8, 0, {}), nullptr);
}

TEST(UnpackUDPQERPC, Datagrams) {
    // Length 0 ends the frame after four bytes, and the trailing 99 98 97 are ignored. RawHeader
    // includes the 51 70 prefix.
    auto hb = UnpackUDPQERPC(H("51 70 38 00 99 98 97"));
    ASSERT_TRUE(hb.ok());
    EXPECT_EQ(hb.value()->Kind(), PacketKind::Heartbeat);
    EXPECT_EQ(hb.value()->Header()->protoType, 2);
    EXPECT_EQ(hb.value()->Header()->RawHeader, H("51 70 38 00"));

    struct Row {
        const char* name;
        Bytes dgram;
        const char* err;
        Error::Kind kind;
    } rows[] = {
        {"wrong pre-header", H("51 50 38 00"), "not match PreHeader: [5150][5170], full bin: [51503800]",
         Error::Kind::Other},
        {"empty", H(""), "EOF", Error::Kind::Eof},
        {"two bytes", H("51 70"), "unexpected EOF", Error::Kind::UnexpectedEof},
        {"bad first byte", H("51 70 18 00"), "types: 1, not support, value: 18", Error::Kind::Other},
        {"body cut", H("51 70 78 05 41"), "unexpected EOF", Error::Kind::UnexpectedEof},
        {"huge length, short datagram", H("51 70 78 FF FF FF 7F 41"), "unexpected EOF", Error::Kind::UnexpectedEof},
    };
    // In the last row FF FF FF 7F is 2^28 - 1 = 268435455, far above the stream limit, yet the
    // answer is a plain unexpected EOF: the datagram's own size settles it, not the length limit.
    for (const auto& r : rows) {
        auto got = UnpackUDPQERPC(r.dgram);
        ASSERT_FALSE(got.ok()) << r.name;
        EXPECT_EQ(got.error().text(), r.err) << r.name;
        EXPECT_EQ(got.error().kind(), r.kind) << r.name;
    }

    Bytes longBad = Cat(H("51 50 48 30"), Bytes(60, 0x01));
    // Of the 64 bytes the text shows the two prefix bytes, then 32 more from offset 2, then an
    // ellipsis.
    EXPECT_EQ(UnpackUDPQERPC(longBad).error().text(),
              "not match PreHeader: [5150][5170], full bin: [5150" + HexEncode(Bytes(longBad.begin() + 2, longBad.begin() + 34)) + "…]");
}

TEST(UnpackUDPQERPC, BodyFailureText) {
    auto got = UnpackUDPQERPC(H("51 70 2A 02 51 41"));
    ASSERT_FALSE(got.ok());
    ASSERT_TRUE(got.hasValue());
    // 65 is the 41 found where Z (90) belongs. Unlike the stream readers, this parser puts the
    // dump on a line of its own after the error.
    EXPECT_EQ(got.error().text(), "wakeup body: 65(90).\nData: \n51702a025141");
}

// Returns its datagrams one per read.
class DatagramReader : public Reader {
public:
    explicit DatagramReader(std::vector<Bytes> d) : grams(std::move(d)) {}
    Result<size_t> Read(uint8_t* buf, size_t n) override {
        lastAsk = n;
        // Running out is a plain error and not EOF, so the test can see that the reader passes a
        // transport error on unchanged.
        if (next >= grams.size()) return Error("use of closed network connection");
        const Bytes& g = grams[next++];
        // What does not fit into n is lost, as g is already counted as read.
        size_t k = std::min(n, g.size());
        std::copy(g.begin(), g.begin() + static_cast<long>(k), buf);
        return k;
    }
    std::vector<Bytes> grams;
    size_t next = 0;
    size_t lastAsk = 0;
};

TEST(ReadUDPPacket, OneReadPerDatagram) {
    Bytes key = RandomBytes(23);
    CmdPacket c;
    c.MessageType = 4;
    c.Flag = 8;
    c.Key = key;
    c.AutoCrypt = true;
    c.EncType = 3;
    c.CmdSeq = 2;
    c.CmdID = 91;
    c.Payload = ToBytes("nat");
    ASSERT_TRUE(c.SetProtocol(2).ok());
    Bytes gram = c.Pack().value();

    DatagramReader r({gram, H("51 50 38 00"), gram});
    auto first = ReadUDPPacketAdv(r, true, key);
    EXPECT_EQ(r.lastAsk, 1500u);
    ASSERT_TRUE(first.ok()) << first.error().text();
    EXPECT_EQ(ToString(PacketAs<CmdPacket>(first.value())->Payload), "nat");
    // The bad datagram is used up by this call, so the next read starts on the third one. The text
    // has no dump here, unlike that of UnpackUDPQERPC.
    EXPECT_EQ(ReadUDPPacketAdv(r, true, key).error().text(), "not match PreHeader: [5150][5170]");
    // The plain reader uses the default key: the payload does not decrypt to the original.
    auto plain = ReadUDPPacket(r);
    // CBC under the wrong key mostly fails on its padding but can pass by chance, so either
    // outcome is accepted as long as the original text does not come back.
    if (plain.hasValue()) {
        EXPECT_NE(ToString(PacketAs<CmdPacket>(plain.value())->Payload), "nat");
    }
    EXPECT_EQ(ReadUDPPacket(r).error().text(), "use of closed network connection");
}

}  // namespace
}  // namespace pellwin::packets
