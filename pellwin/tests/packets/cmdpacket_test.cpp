#include "qerpc/packets/cmdpacket.h"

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

CmdPacket request(uint64_t seq, uint64_t id, uint8_t enc = 0) {
    CmdPacket c;
    c.MessageType = kTypePBBin;
    c.Flag = kFlagPlain;
    c.Key = RunKey();
    c.CmdSeq = seq;
    c.CmdID = id;
    c.EncType = enc;
    c.AutoCrypt = true;
    return c;
}

// Packs and reads back through the stream reader with the given key.
std::unique_ptr<CmdPacket> roundTrip(CmdPacket& c, const Bytes& key) {
    auto frame = c.Pack();
    EXPECT_TRUE(frame.ok()) << (frame.ok() ? "" : frame.error().text());
    if (!frame.ok()) return nullptr;
    BytesReader r(frame.value());
    auto got = ReadTCPPacketAdv(r, true, key);
    EXPECT_TRUE(got.ok()) << (got.ok() ? "" : got.error().text());
    if (!got.hasValue()) return nullptr;
    EXPECT_EQ(r.remaining(), 0u);
    PacketPtr p = std::move(got).value();
    if (!PacketAs<CmdPacket>(p)) return nullptr;
    return std::unique_ptr<CmdPacket>(static_cast<CmdPacket*>(p.release()));
}

TEST(CmdPacket, GoldenBytes) {
    CmdPacket req = request(1, 12);
    EXPECT_EQ(req.Pack().value(), H("48 03 01 0C 00"));

    CmdPacket ans = request(1, 12);
    ans.RPCType = kRPCAnswer;
    ans.Code = 201;
    EXPECT_EQ(ans.Pack().value(), H("48 05 01 0C 01 C9 01"));

    CmdPacket max = request(1, 0xFFFFFFF);
    EXPECT_EQ(max.Pack().value(), H("48 06 01 FF FF FF 7F 00"));

    CmdPacket dgram = request(1, 12);
    ASSERT_TRUE(dgram.SetProtocol(2).ok());
    EXPECT_EQ(dgram.Pack().value(), H("51 70 48 03 01 0C 00"));
}

TEST(CmdPacket, PackRefusalsComeBeforeAnyEncryption) {
    struct Row {
        uint8_t enc, rpc;
        uint64_t id, seq, code;
        const char* err;
    } rows[] = {
        {7, 0, 1, 1, 0, "crypt type not support: 7"},
        {3, 2, 1, 1, 0, "RPCType not support: 2"},
        {3, 0, 0x10000000, 1, 0, "CmdID(268435456),CmdSeq(1),Code(0); Overflow(268435455)"},
        {3, 1, 1, 0x10000000, 0, "CmdID(1),CmdSeq(268435456),Code(0); Overflow(268435455)"},
        {3, 1, 1, 1, 0x10000000, "CmdID(1),CmdSeq(1),Code(268435456); Overflow(268435455)"},
    };
    for (const auto& r : rows) {
        CmdPacket c = request(r.seq, r.id, r.enc);
        c.RPCType = r.rpc;
        c.Code = r.code;
        c.Payload = ToBytes("payload");
        auto got = c.Pack();
        ASSERT_FALSE(got.ok()) << r.err;
        EXPECT_EQ(got.error().text(), r.err);
        EXPECT_TRUE(c.EnKey.empty()) << r.err;          // no key derived
        EXPECT_EQ(ToString(c.Payload), "payload") << r.err;  // nothing encrypted
    }
}

TEST(CmdPacket, EnKeyIsMd5OfKeyAndSuffixBuiltByHand) {
    CmdPacket c = request(1, 12, 3);
    c.GetCryptoKey();
    Bytes md5Byte = Cat(RunKey(), ToBytes(",ID:12-SEQ:1-RPC:0"));
    EXPECT_EQ(c.Md5Byte, md5Byte);
    EXPECT_EQ(c.EnKey, HandMd5(md5Byte));

    // The payload travels under cipher 3 with EnKey and IV EnKey[0..16).
    c.Payload = ToBytes("hello, camera");
    Bytes plain = c.Payload;
    Bytes frame = c.Pack().value();
    Bytes iv(c.EnKey.begin(), c.EnKey.begin() + 16);
    Bytes body(frame.begin() + 2 + 3, frame.end());
    EXPECT_EQ(body, Encrypt(3, c.EnKey, iv, plain).value());
}

TEST(CmdPacket, RequestAndAnswerUseDifferentKeys) {
    CmdPacket req = request(9, 100, 3);
    req.GetCryptoKey();
    CmdPacket ans = request(9, 100, 3);
    ans.RPCType = kRPCAnswer;
    ans.GetCryptoKey();
    EXPECT_NE(req.EnKey, ans.EnKey);
    EXPECT_EQ(ans.EnKey, HandMd5(Cat(RunKey(), ToBytes(",ID:100-SEQ:9-RPC:1"))));
    CmdPacket otherSeq = request(10, 100, 3);
    otherSeq.GetCryptoKey();
    EXPECT_NE(req.EnKey, otherSeq.EnKey);
}

TEST(CmdPacket, PayloadRoundTripsUnderEveryCipher) {
    Bytes key = RandomBytes(23);
    for (uint8_t enc = 0; enc <= 6; ++enc) {
        for (size_t len : {0, 1, 16, 1000}) {
            CmdPacket c = request(77, 350001, enc);
            c.Key = key;
            c.RPCType = kRPCAnswer;
            c.Code = 5;
            Bytes plain = RandomBytes(len);
            c.Payload = plain;
            auto back = roundTrip(c, key);
            ASSERT_TRUE(back);
            EXPECT_EQ(back->Payload, plain) << int(enc) << " " << len;
            EXPECT_EQ(back->CmdSeq, 77u);
            EXPECT_EQ(back->CmdID, 350001u);
            EXPECT_EQ(back->Code, 5u);
            EXPECT_EQ(back->EncType, enc);
            EXPECT_EQ(back->RPCType, kRPCAnswer);
            EXPECT_EQ(back->EnKey, c.EnKey);
        }
    }
}

TEST(CmdPacket, WrongKeyDoesNotDecrypt) {
    CmdPacket c = request(1, 2, 3);
    c.Payload = RandomBytes(100);
    Bytes frame = c.Pack().value();
    BytesReader r(frame);
    auto got = ReadTCPPacketAdv(r, true, RandomBytes(23));
    // With overwhelming likelihood the padding check or the count fails; a
    // lucky padding byte still cannot give back the plain payload.
    if (got.ok()) {
        EXPECT_NE(PacketAs<CmdPacket>(got.value())->Payload, c.Payload);
    } else {
        EXPECT_TRUE(got.hasValue());
    }
}

TEST(CmdPacket, FullExtensionRoundTripsUnderARandomKey) {
    Bytes key = RandomBytes(23);
    CmdPacket c = request(3, 601, 3);
    c.Key = key;
    c.Flag = kFlagExt;
    auto ext = std::make_shared<cmdext::QERpcExt>();
    ext->set_traceid("trace-1");
    ext->set_remote_addr("127.0.0.1");
    ext->mutable_token()->set_uid("u1");
    ext->mutable_token()->set_login_lang("中文");
    ext->mutable_token()->set_token_expired(-5);
    ext->mutable_clientid()->set_code(7);
    ext->add_arg_ints(1);
    ext->add_arg_ints(-2);
    ext->add_arg_strs("a");
    ext->set_error_msg("none");
    c.CmdExt = ext;
    c.Payload = ToBytes("message");
    std::string encoded = ext->SerializeAsString();

    auto back = roundTrip(c, key);
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->CmdExt);
    EXPECT_EQ(back->CmdExt->SerializeAsString(), encoded);
    EXPECT_EQ(back->GetTraceid(), "trace-1");
    EXPECT_EQ(back->GetRemoteAddr(), "127.0.0.1");
    ASSERT_NE(back->GetToken(), nullptr);
    EXPECT_EQ(back->GetToken()->login_lang(), "中文");
    ASSERT_NE(back->GetClientid(), nullptr);
    EXPECT_EQ(back->GetClientid()->code(), 7);
    EXPECT_EQ(ToString(back->Payload), "message");
    EXPECT_EQ(back->ExtdataLength, encoded.size());  // CFB keeps the length

    // The block on the wire is the encoding under AES-256-CFB, IV EnKey[0..16).
    Bytes frame = c.Pack().value();
    Bytes iv(c.EnKey.begin(), c.EnKey.begin() + 16);
    Bytes block = Encrypt(6, c.EnKey, iv, ToBytes(encoded)).value();
    EXPECT_NE(std::search(frame.begin(), frame.end(), block.begin(), block.end()), frame.end());
}

TEST(CmdPacket, FlagNineWithoutExtensionSendsLengthZero) {
    CmdPacket c = request(1, 12);
    c.Flag = kFlagExt;
    c.Payload = ToBytes("xy");
    Bytes frame = c.Pack().value();
    EXPECT_EQ(frame, Cat(H("49 06 00 01 0C 00"), ToBytes("xy")));
    auto back = roundTrip(c, RunKey());
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->CmdExt);
    EXPECT_EQ(back->GetToken(), nullptr);
    EXPECT_EQ(back->GetTraceid(), "");
    EXPECT_EQ(ToString(back->Payload), "xy");
}

TEST(CmdPacket, EmptyExtensionRecordSendsLengthZero) {
    CmdPacket c = request(1, 12);
    c.Flag = kFlagExt;
    c.CmdExt = std::make_shared<cmdext::QERpcExt>();
    EXPECT_EQ(c.Pack().value(), H("49 04 00 01 0C 00"));
}

// Unpacks a body directly, as a reader would after the header.
Status unpackBody(CmdPacket& c, uint8_t flag, const Bytes& body, uint64_t length) {
    c.MessageType = kTypePBBin;
    c.Flag = flag;
    c.Length = length;
    c.AutoCrypt = true;
    c.Key = RunKey();
    BytesReader r(body);
    return c.Unpack(r);
}

TEST(CmdPacket, UnpackRefusals) {
    struct Row {
        const char* name;
        uint8_t flag;
        Bytes body;
        int64_t lengthDelta;  // header Length = body size + delta
        const char* err;
    } rows[] = {
        {"cipher 7", 8, H("01 0C 1C 41 42"), 0, "crypt type not support: 7"},
        {"rpc type 2", 8, H("01 0C 02 41 42"), 0, "RPCType not support: 2"},
        {"rpc type 3", 8, H("01 0C 03"), 0, "RPCType not support: 3"},
        {"empty body", 8, H(""), 0, "EOF"},
        {"no flag byte", 8, H("01 0C"), 0, "EOF"},
        {"extension past body", 9, H("10 01 0C 00 AA BB"), 0, "unexpected EOF"},
        {"extension, nothing after header", 9, H("10 01 0C 00"), 0, "EOF"},
        {"length below the fields", 8, H("01 0C 00 41 42"), -4, "CmdPacket.Pyaload length over: 8388608"},
        {"cbc length", 8, Cat(H("01 0C 0C"), RandomBytes(15)), 0, "AesCBCDecrypt, data length: 15, 不是 16的整数倍"},
    };
    for (const auto& r : rows) {
        CmdPacket c;
        auto st = unpackBody(c, r.flag, r.body, static_cast<uint64_t>(static_cast<int64_t>(r.body.size()) + r.lengthDelta));
        ASSERT_FALSE(st.ok()) << r.name;
        EXPECT_EQ(st.error().text(), r.err) << r.name;
    }
}

TEST(CmdPacket, FlagByteIsRefusedBeforeThePayloadIsRead) {
    Bytes body = Cat(H("01 0C 1C"), Bytes(100, 0x55));
    CmdPacket c;
    c.Flag = 8;
    c.Length = body.size();
    BytesReader r(body);
    EXPECT_FALSE(c.Unpack(r).ok());
    EXPECT_EQ(r.position(), 3u);
    EXPECT_TRUE(c.RAWPayload.empty());
}

TEST(CmdPacket, BadExtensionBlocks) {
    // A block that decrypts to bytes that are no valid record.
    CmdPacket c = request(1, 12);
    c.Flag = kFlagExt;
    c.ExtData = H("0a ff");  // field 1, length 255: runs past the end
    Bytes frame = c.Pack().value();
    BytesReader r(frame);
    auto got = ReadTCPPacketAdv(r, true, RunKey());
    ASSERT_FALSE(got.ok());
    EXPECT_NE(got.error().text().find("proto.Unmarshal(cmd.ExtData, cmd.CmdExt), "), std::string::npos)
        << got.error().text();
}

TEST(CmdPacket, AutoCryptOffKeepsThePayloadAsReceived) {
    CmdPacket c = request(4, 5, 3);
    c.Payload = ToBytes("secret body");
    Bytes frame = c.Pack().value();
    BytesReader r(frame);
    auto got = ReadTCPPacketAdv(r, false, Bytes());
    ASSERT_TRUE(got.ok());
    auto* back = PacketAs<CmdPacket>(got.value());
    EXPECT_EQ(back->RAWPayload, c.Payload);
    EXPECT_EQ(back->Payload, c.Payload);
}

TEST(CmdPacket, Texts) {
    CmdPacket c = request(1, 12);
    ASSERT_TRUE(c.Pack().ok());
    EXPECT_EQ(c.String(), "CmdPacket, types: 4, flag: 8, length: 3, cmdid: 12");
    EXPECT_EQ(c.Debug(), c.String());
}

}  // namespace
}  // namespace pellwin::packets
