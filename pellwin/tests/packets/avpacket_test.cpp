#include "qerpc/packets/avpacket.h"

#include <gtest/gtest.h>

#include "qerpc/packets/cipher.h"
#include "qerpc/packets/readers.h"
#include "test_support.h"

namespace pellwin::packets {
namespace {

using testing::Cat;
using testing::H;
using testing::HandMd5;
using testing::RandomBytes;
using testing::RunKey;

AVPacket frame(uint8_t enc, uint64_t encLength, Bytes payload) {
    AVPacket a;
    a.MessageType = kTypeAV;
    a.Flag = kFlagPlain;
    a.Key = RunKey();
    a.AutoCrypt = true;
    a.AVIFrame = 1;
    a.AVFormat = 2;
    a.EncType = enc;
    a.AVChannel = 1;
    a.AVSeq = 5;
    a.Timestamp = 1000;
    a.EncLength = encLength;
    a.Payload = std::move(payload);
    return a;
}

// Reads a packed frame back; AV packets come out with the given switch.
Result<PacketPtr> readBack(const Bytes& wire, bool autoCrypt) {
    BytesReader r(wire);
    return ReadTCPPacketAdv(r, autoCrypt, RunKey());
}

TEST(AVPacket, GoldenBody) {
    AVPacket a = frame(0, 0, ToBytes("abc"));
    Bytes wire = a.Pack().value();
    EXPECT_EQ(wire, Cat(H("68 0A 82 00 01 05 E8 07 00"), ToBytes("abc")));
    EXPECT_EQ(a.Length, 10u);
    EXPECT_EQ(a.String(), "AVPacket, types: 6, flag: 8, length: 10");
    EXPECT_EQ(a.Debug(), "AVPacket, types: 6, flag: 8, length: 10, payload: 3, keyFrame: 1, format: 2, seq: 5.");
}

TEST(AVPacket, PackRefusals) {
    struct Row {
        const char* name;
        AVPacket a;
        const char* err;
    };
    auto with = [](auto change) {
        AVPacket a = frame(3, 16, RandomBytes(40));
        change(a);
        return a;
    };
    Row rows[] = {
        {"iframe", with([](AVPacket& a) { a.AVIFrame = 2; }), "AvIFrame not support: 2"},
        {"cipher", with([](AVPacket& a) { a.EncType = 7; }), "crypt type not support: 7"},
        {"channel", with([](AVPacket& a) { a.AVChannel = 0x10000000; }),
         "AVChannel(268435456),AVSeq(5),EncLength(16); Overflow(268435455)"},
        {"enclength 24", with([](AVPacket& a) { a.EncLength = 24; }), "av.EncLength: 24, 必须是16的整数倍数据"},
        {"32 over 20", with([](AVPacket& a) {
             a.EncLength = 32;
             a.Payload = RandomBytes(20);
         }),
         "av.EncLength: 32, Payload(len): 20, 加密长度超过实际数据长度"},
        {"source 0", with([](AVPacket& a) {
             a.Flag = kFlagExt;
             a.Source = 0;
         }),
         "source: 0, 值不合法(1-3)"},
        {"source 4", with([](AVPacket& a) {
             a.Flag = kFlagSource;
             a.Source = 4;
         }),
         "source: 4, 值不合法(1-3)"},
        {"file id 0", with([](AVPacket& a) {
             a.Flag = kFlagExt;
             a.Source = 2;
             a.FileID = 0;
         }),
         "file_id: 0, 不能为0"},
    };
    for (auto& r : rows) {
        auto got = r.a.Pack();
        ASSERT_FALSE(got.ok()) << r.name;
        EXPECT_EQ(got.error().text(), r.err) << r.name;
    }
}

TEST(AVPacket, PartialEncryptionSixteenOfForty) {
    Bytes plain = RandomBytes(40);
    AVPacket a = frame(3, 16, plain);
    Bytes wire = a.Pack().value();
    Bytes iv(a.EnKey.begin() + 16, a.EnKey.end());
    Bytes head(plain.begin(), plain.begin() + 16);
    Bytes expectBody = Cat(EncryptNotPadd(3, a.EnKey, iv, head).value(), Bytes(plain.begin() + 16, plain.end()));
    ASSERT_GE(wire.size(), 40u);
    EXPECT_EQ(Bytes(wire.end() - 40, wire.end()), expectBody);

    // Receiver with decryption on.
    auto on = readBack(wire, true);
    ASSERT_TRUE(on.ok()) << on.error().text();
    EXPECT_EQ(PacketAs<AVPacket>(on.value())->Payload, plain);

    // Receiver with decryption off, then Decrypt.
    auto off = readBack(wire, false);
    ASSERT_TRUE(off.ok());
    auto* av = PacketAs<AVPacket>(off.value());
    EXPECT_EQ(av->Payload, av->RAWPayload);
    EXPECT_NE(av->Payload, plain);
    ASSERT_TRUE(av->Decrypt().ok());
    EXPECT_EQ(av->Payload, plain);
}

TEST(AVPacket, WholePayloadEncryptedArrivesExactly) {
    // EncLength equal to the payload length: sent unpadded, so nothing is
    // left over at the receiver.
    Bytes plain = RandomBytes(32);
    AVPacket a = frame(3, 32, plain);
    Bytes wire = a.Pack().value();
    EXPECT_EQ(a.Length, 7u + 32u);
    auto back = readBack(wire, true);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(PacketAs<AVPacket>(back.value())->Payload, plain);
}

TEST(AVPacket, EncLengthPastThePayloadIsRefusedOnReceipt) {
    // A sender with cipher 0 may announce any length; the receiver checks it.
    AVPacket a = frame(0, 48, RandomBytes(20));
    Bytes wire = a.Pack().value();

    auto on = readBack(wire, true);
    ASSERT_FALSE(on.ok());
    EXPECT_NE(on.error().text().find("RAWPayload.Len: 20 limit EncLength: 48"), std::string::npos);

    auto off = readBack(wire, false);
    ASSERT_TRUE(off.ok());
    EXPECT_EQ(PacketAs<AVPacket>(off.value())->Decrypt().error().text(), "RAWPayload.Len: 20 limit EncLength: 48");
}

TEST(AVPacket, FailingDecryptionIsReportedAndKeepsTheRawPayload) {
    // Cipher byte 7 on the wire: packing refuses it, so build the body by hand.
    Bytes body = Cat(H("82 07 01 05 E8 07 10"), RandomBytes(32));
    Bytes wire = Cat(H("68"), Cat(Bytes{static_cast<uint8_t>(body.size())}, body));
    auto got = readBack(wire, true);
    ASSERT_FALSE(got.ok());
    ASSERT_TRUE(got.hasValue());
    auto* av = PacketAs<AVPacket>(got.value());
    EXPECT_EQ(av->RAWPayload, Bytes(body.end() - 32, body.end()));
    EXPECT_NE(got.error().text().find("not support EncType: 7"), std::string::npos) << got.error().text();
}

TEST(AVPacket, EnKeyWithNegativeTimestamp) {
    AVPacket a = frame(3, 16, RandomBytes(16));
    a.Timestamp = static_cast<uint64_t>(int64_t{-1000});
    a.AVSeq = 9;
    a.AVChannel = 2;
    a.GetCryptoKey();
    Bytes md5Byte = Cat(RunKey(), ToBytes(",AVSeq:9-TT:-1000-AVChannel:2"));
    EXPECT_EQ(a.Md5Byte, md5Byte);
    EXPECT_EQ(a.EnKey, HandMd5(md5Byte));
}

TEST(AVPacket, SourceFieldsAndExtensionRoundTrip) {
    for (uint8_t flag : {kFlagExt, kFlagSource}) {
        Bytes plain = RandomBytes(100);
        Bytes ext = RandomBytes(10);
        AVPacket a = frame(6, 32, plain);
        a.Flag = flag;
        a.Source = 2;
        a.FileID = 123456789012ULL;
        a.OffSet = 7;
        a.ExtData = ext;
        Bytes wire = a.Pack().value();
        EXPECT_EQ(a.ExtdataLength, 10u);  // CFB keeps the length
        auto back = readBack(wire, true);
        ASSERT_TRUE(back.ok()) << back.error().text();
        auto* av = PacketAs<AVPacket>(back.value());
        EXPECT_EQ(av->Payload, plain);
        EXPECT_EQ(av->ExtData, ext);
        EXPECT_EQ(av->Source, 2);
        EXPECT_EQ(av->FileID, 123456789012ULL);
        EXPECT_EQ(av->OffSet, flag == kFlagSource ? 7 : 0);

        auto off = readBack(wire, false);
        auto* raw = PacketAs<AVPacket>(off.value());
        EXPECT_NE(raw->ExtData, ext);
        ASSERT_TRUE(raw->Decrypt().ok());
        EXPECT_EQ(raw->ExtData, ext);
        EXPECT_EQ(raw->Payload, plain);
    }
}

TEST(AVPacket, SourceOneHasNoFileId) {
    AVPacket a = frame(0, 0, ToBytes("z"));
    a.Flag = kFlagExt;
    a.Source = 1;
    EXPECT_EQ(a.Pack().value(), Cat(H("69 0A 82 00 01 05 E8 07 00 01 00"), ToBytes("z")));
}

TEST(AVPacket, PayloadLimitOnUnpack) {
    AVPacket a;
    a.Flag = kFlagPlain;
    Bytes body = H("82 00 01 05 E8 07 00");
    a.Length = body.size() - 1;  // fields claim more than the body
    BytesReader r(body);
    EXPECT_EQ(a.Unpack(r).error().text(), "AVPacket.Pyaload length over: 8388608");
}

}  // namespace
}  // namespace pellwin::packets
