/*
 * Checks the packets LocalConnection makes and reads: a head byte, a varint length, then the
 * packed record, encrypted or plain. Expected ciphertext comes from OpenSSL through
 * referenceCipher, so the code is not measured against itself. When encoding, the command id picks
 * the key; when decoding, the head byte does. A command such as 30501 needs SetDevice first. Each
 * test gets its own fixture with fresh random keys.
 */
#include "iot/qorviotpb/localconnection.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "baselib/common/format.h"
#include "iot/qorviotpb/iotpbjson.h"
#include "qerpc/packets/varint.h"
#include "support/hex.h"
#include "support/openssl_reference.h"

namespace pellwin::qorviotpb {
namespace {

using testsupport::EvpCipher;
using testsupport::H;
using testsupport::RandomBytes;

// A fresh 32-character key text, as the agent configuration holds one.
std::string randomKeyText() { return HexEncode(RandomBytes(16)); }

// An MD5 digest is 16 bytes, so its hex text has 32 characters, the length a key text must have.
std::string evpMd5Hex(const std::string& text) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), d, &n, EVP_md5(), nullptr);
    return HexEncode(std::string_view(reinterpret_cast<const char*>(d), n));
}

// The 32 characters serve as the AES-256 key as they are, not decoded from hex, and the last 16 of
// them are also the IV. The same key and record therefore give the same cipher each time, which
// lets the tests compare whole packets.
Bytes referenceCipher(const std::string& keyText, const Bytes& plain) {
    return EvpCipher(EVP_aes_256_cbc(), true, true, ToBytes(keyText), ToBytes(keyText.substr(16, 16)), plain);
}

// The worked 18-byte record with the given first command.
Iotpb command(int32_t cid) {
    // Only the id changes the packed size here: as a varint, 100 takes one byte, 10008 two and
    // 30501 three, giving 16, 17 and 18 bytes.
    Iotpb p;
    p.Ver = 1;
    p.Did = "d1";
    p.Seq = 5;
    p.TimeStamp = 1000;
    BaseCmd c;
    c.Cid = cid;
    c.Ints = {1, 2};
    p.Cmds = {c};
    return p;
}

class LocalConnectionTest : public ::testing::Test {
protected:
    std::string publicKey = randomKeyText();
    std::string did = "dev-" + HexEncode(RandomBytes(4));
    std::string lslat = HexEncode(RandomBytes(8));
};

TEST_F(LocalConnectionTest, PublicCommandsUseThePublicKey) {
    LocalConnection lc(publicKey);
    for (int32_t cid : {10008, 100}) {
        Iotpb p = command(cid);
        auto packet = lc.Encode(p);
        ASSERT_TRUE(packet.ok()) << packet.error().text();
        Bytes plain = p.Pack().value();
        ASSERT_EQ(plain.size(), cid == 100 ? 16u : 17u);  // the id takes 1 or 2 varint bytes
        Bytes want{0x03};
        packets::AppendVarint(want, referenceCipher(publicKey, plain).size());
        Append(want, referenceCipher(publicKey, plain));
        EXPECT_EQ(packet.value(), want) << cid;
    }
}

TEST_F(LocalConnectionTest, OtherCommandsNeedTheDeviceKey) {
    LocalConnection lc(publicKey);
    Iotpb p = command(30501);
    auto refused = lc.Encode(p);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(), "需要调用: SetAesKey()");

    lc.SetDevice(did, lslat, "scode");
    EXPECT_EQ(lc.Did(), did);
    EXPECT_EQ(lc.Scode(), "scode");
    auto packet = lc.Encode(p);
    ASSERT_TRUE(packet.ok());
    Bytes plain = p.Pack().value();
    ASSERT_EQ(plain.size(), 18u);
    // The device key is the MD5 hex of did and lslat joined in that order. The 18 plain bytes pad
    // to 32, which is the 20 in the head below; 83 marks the device key where public packets carry
    // 03.
    Bytes cipher = referenceCipher(evpMd5Hex(did + lslat), plain);
    ASSERT_EQ(cipher.size(), 32u);
    Bytes want = H("83 20");
    Append(want, cipher);
    EXPECT_EQ(packet.value(), want);
    EXPECT_EQ(packet.value().size(), 34u);

    // A later SetDevice without lslat keeps the key it had.
    lc.SetDevice(did, "", "");
    EXPECT_EQ(lc.Encode(p).value(), want);
}

TEST_F(LocalConnectionTest, AlignedPlainTextGetsAWholePaddingBlock) {
    LocalConnection lc(publicKey);
    Iotpb p = command(10008);
    p.Cmds[0].Bytes = Bytes(15, 0xAB);  // 17 + 15 bytes: 32 in all
    auto packet = lc.Encode(p);
    ASSERT_TRUE(packet.ok());
    ASSERT_EQ(p.Pack().value().size(), 32u);
    // The padding adds a third block to the two already full, so the length is 48, still one
    // varint byte, and the packet has 50 bytes.
    EXPECT_EQ(packet.value()[1], 48);
    EXPECT_EQ(packet.value().size(), 2u + 48);
}

TEST_F(LocalConnectionTest, DecodeUndoesEncodeForBothKeys) {
    LocalConnection lc(publicKey);
    lc.SetDevice(did, lslat, "");
    for (int32_t cid : {10008, 30501}) {
        Iotpb p = command(cid);
        p.Cmds[0].Strs = {"ssid", "secret"};
        auto packet = lc.Encode(p);
        ASSERT_TRUE(packet.ok());
        auto back = lc.Decode(packet.value());
        ASSERT_TRUE(back.ok()) << back.error().text();
        EXPECT_EQ(back.value(), p) << cid;
    }

    // The JSON gives no counts. Encoding packs the record, so StrCount 1 and the zero counts
    // appear in the text read back.
    auto json = lc.EncodeJSON(R"({"func_code":1,"did":"d1","cmds":[{"cid":10008,"strs":["a"]}]})");
    ASSERT_TRUE(json.ok());
    EXPECT_EQ(json.value()[0], 0x03);
    EXPECT_EQ(lc.DecodeJSON(json.value()).value(),
              R"({"func_code":1,"did":"d1","cmds":[{"cid":10008,"IntCount":0,"StrCount":1,"strs":["a"],)"
              R"("ByteLength":0,"Float32Count":0}]})");
    EXPECT_FALSE(lc.EncodeJSON(R"({"seq":"x"})").ok());
}

TEST_F(LocalConnectionTest, EncodeFailures) {
    LocalConnection lc(publicKey);
    Iotpb none;
    EXPECT_EQ(lc.Encode(none).error().text(), "ipbJson: 没有设置命令参数");

    Iotpb tooWide = command(10008);
    // 16 would fit a uint8, so this limit belongs to the packed form and not to the field's type.
    tooWide.Ver = 16;
    EXPECT_FALSE(lc.Encode(tooWide).ok());

    // The constructor reports nothing about these keys of 5, 33 and 31 characters; the error comes
    // only when Encode needs the key.
    for (std::string key : {std::string("short"), publicKey + "x", publicKey.substr(0, 31)}) {
        LocalConnection wrong(key);
        Iotpb p = command(10008);
        EXPECT_EQ(wrong.Encode(p).error().text(), "key, iv length not match") << key.size();
    }
}

TEST_F(LocalConnectionTest, PlainPacketsOnlyWhenAllowed) {
    Bytes plain = command(30501).Pack().value();
    Bytes packet{0x00};
    packets::AppendVarint(packet, plain.size());
    Append(packet, plain);

    LocalConnection strict(publicKey);
    auto refused = strict.Decode(packet);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(), "local packet: plain (type 0) packets are not accepted");

    // No device key is set here, yet a 30501 record is read, since a plain packet needs none.
    LocalConnection lenient(publicKey, LocalConnectionOptions{true});
    auto taken = lenient.Decode(packet);
    ASSERT_TRUE(taken.ok()) << taken.error().text();
    Iotpb want = command(30501);
    ASSERT_TRUE(want.Pack().ok());
    EXPECT_EQ(taken.value(), want);
}

TEST_F(LocalConnectionTest, DecodeFailures) {
    LocalConnection lc(publicKey);
    Iotpb p = command(10008);
    Bytes good = lc.Encode(p).value();
    Bytes cut(good.begin(), good.end() - 1);
    // 17 plain bytes take 15 of padding; a bit flipped in the first cipher
    // block flips the same bit of the last plain byte: 0x0F becomes 0x2F.
    ASSERT_EQ(good.size(), 2u + 32);
    Bytes badPadding = good;
    // Index 17 is the last byte of the first cipher block, after two head bytes. CBC decryption
    // XORs it into the last byte of the second block, where the padding length is stored, and 0x2F
    // is the 47 in the expected error.
    badPadding[2 + 15] ^= 0x20;

    // The 2^62 length is eight bytes of 80 and then 40, which is 0x40 shifted left by 56;
    // comparing it with the two bytes at hand must not overflow. A varint that never ends gives
    // the same error as a missing one.
    struct Row {
        const char* name;
        Bytes packet;
        const char* error;  // nullptr: any failure
    } rows[] = {
        {"empty", H(""), "EOF"},
        {"head only, length missing", H("03"), "没有需要解密的数据"},
        {"length without cipher", H("03 20"), "EOF"},
        {"cipher cut short", cut, "unexpected EOF"},
        {"a length of 2^62 over 2 bytes", H("03 80 80 80 80 80 80 80 80 40 AA BB"), "unexpected EOF"},
        {"malformed length reads as 0", H("03 80 80"), "没有需要解密的数据"},
        {"private key not set", H("83 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"), "需要调用: SetAesKey()"},
        {"unknown encryption type", H("0F 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"), "not support EncType: 15"},
        {"cipher not whole blocks", H("03 05 01 02 03 04 05"), nullptr},
        {"padding above 16", badPadding, "AesCBCDecrypt, PKCS5Padding, Value: 47"},
    };
    for (const Row& row : rows) {
        auto got = lc.Decode(row.packet);
        ASSERT_FALSE(got.ok()) << row.name;
        if (row.error) {
            EXPECT_EQ(got.error().text(), row.error) << row.name;
        }
    }
}

}  // namespace
}  // namespace pellwin::qorviotpb
