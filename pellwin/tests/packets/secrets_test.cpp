// No failure text carries key material, and the default key is a set-once value.
#include <gtest/gtest.h>

#include "qerpc/packets/avpacket.h"
#include "qerpc/packets/cipher.h"
#include "qerpc/packets/cmdpacket.h"
#include "qerpc/packets/defaultkey.h"
#include "qerpc/packets/filepacket.h"
#include "qerpc/packets/readers.h"
#include "test_support.h"

namespace pellwin::packets {
namespace {

using testing::Cat;
using testing::ExpectNoSecrets;
using testing::H;
using testing::RandomBytes;
using testing::RunKey;

std::vector<Bytes> secretsOf(const Bytes& key, const Bytes& md5Byte, const Bytes& enKey) {
    std::vector<Bytes> s{key, md5Byte, enKey};
    if (enKey.size() == 32) {
        s.emplace_back(enKey.begin(), enKey.begin() + 16);
        s.emplace_back(enKey.begin() + 16, enKey.end());
    }
    return s;
}

Bytes frameOf(uint8_t first, const Bytes& body) { return Cat(Bytes{first, static_cast<uint8_t>(body.size())}, body); }

TEST(Secrets, FailingCommandFramesNameNoKey) {
    std::vector<Bytes> frames = {
        frameOf(0x48, Cat(H("01 0C 0C"), RandomBytes(15))),          // CBC length
        frameOf(0x48, Cat(H("01 0C 04"), RandomBytes(32))),          // padding (most likely)
        frameOf(0x49, Cat(H("04 01 0C 00"), RandomBytes(4))),        // extension that does not decode (likely)
        frameOf(0x49, Cat(H("20 01 0C 00"), RandomBytes(4))),        // extension past the body
        frameOf(0x48, H("01 0C 1C")),                                // cipher 7
    };
    int failures = 0;
    for (const Bytes& f : frames) {
        BytesReader r(f);
        auto got = ReadTCPPacket(r);
        if (got.ok()) continue;
        ++failures;
        ASSERT_TRUE(got.hasValue());
        auto* c = PacketAs<CmdPacket>(got.value());
        ExpectNoSecrets(got.error().text(), secretsOf(RunKey(), c->Md5Byte, c->EnKey));
    }
    EXPECT_GE(failures, 3);
}

TEST(Secrets, FailingMediaAndFileFramesNameNoKey) {
    Bytes key = RandomBytes(23);
    std::vector<std::string> texts;
    std::vector<std::vector<Bytes>> secrets;

    // AV: cipher 7 in the frame, CBC extension of a bad length.
    for (Bytes body : {Cat(H("82 07 01 05 E8 07 10"), RandomBytes(32)),
                       Cat(H("82 03 01 05 E8 07 00 01 05"), RandomBytes(25))}) {
        Bytes f = frameOf(body.size() == 39 ? 0x68 : 0x69, body);
        BytesReader r(f);
        auto got = ReadTCPPacketAdv(r, true, key);
        ASSERT_FALSE(got.ok());
        auto* a = PacketAs<AVPacket>(got.value());
        texts.push_back(got.error().text());
        secrets.push_back(secretsOf(key, a->Md5Byte, a->EnKey));
        BytesReader again(f);
        auto off = ReadTCPPacketAdv(again, false, key);
        ASSERT_TRUE(off.ok());
        auto* b = PacketAs<AVPacket>(off.value());
        auto st = b->Decrypt();
        ASSERT_FALSE(st.ok());
        texts.push_back(st.error().text());
        secrets.push_back(secretsOf(key, b->Md5Byte, b->EnKey));
    }
    // File chunk that does not decrypt.
    Bytes fileBody = Cat(H("01 02 01 00"), RandomBytes(33));
    Bytes f = frameOf(0x88, fileBody);
    BytesReader r(f);
    auto got = ReadTCPPacket(r);
    ASSERT_FALSE(got.ok());
    auto* fp = PacketAs<FilePacket>(got.value());
    texts.push_back(got.error().text());
    secrets.push_back(secretsOf(RunKey(), fp->Md5Byte, fp->EnKey));

    for (size_t i = 0; i < texts.size(); ++i) ExpectNoSecrets(texts[i], secrets[i]);
}

TEST(Secrets, CipherFailuresNameNoKey) {
    Bytes key = RandomBytes(32), iv = RandomBytes(16);
    int failures = 0;
    for (int t = 0; t <= 7; ++t) {
        for (const Bytes& data : {RandomBytes(0), RandomBytes(17)}) {
            for (const auto& got : {Decrypt(t, key, iv, data), DecryptNotPadd(t, key, iv, data),
                                    EncryptNotPadd(t, key, iv, data), Encrypt(t, key, RandomBytes(3), data)}) {
                if (got.ok()) continue;
                ++failures;
                ExpectNoSecrets(got.error().text(), {key, iv});
            }
        }
    }
    // Cipher 7 does not exist, a 3-byte IV fits no cipher and 17 bytes are no
    // CBC input: the loop must have met failures to look at.
    EXPECT_GE(failures, 1);
}

TEST(DefaultKey, SetOnceBeforeUseThenReadOnly) {
    // The run key was set before the first packet of this program.
    EXPECT_EQ(DefaultKey(), RunKey());
    auto late = SetDefaultKey(RandomBytes(23));
    ASSERT_FALSE(late.ok());
    ExpectNoSecrets(late.error().text(), {RunKey()});
    EXPECT_EQ(DefaultKey(), RunKey());
    EXPECT_FALSE(SetDefaultKey(Bytes()).ok());
}

}  // namespace
}  // namespace pellwin::packets
