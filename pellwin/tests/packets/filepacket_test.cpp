#include "qerpc/packets/filepacket.h"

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

FilePacket chunk(uint8_t enc, uint64_t encLength, Bytes payload) {
    FilePacket f;
    f.MessageType = kTypeFile;
    f.Flag = kFlagPlain;
    f.Key = RunKey();  // file chunks travel under the default key
    f.AutoCrypt = true;
    f.FileID = 3;
    f.Offset = 4096;
    f.EncryptType = enc;
    f.EncryptLength = encLength;
    f.Payload = std::move(payload);
    return f;
}

FilePacket* readBack(const Bytes& wire, PacketPtr& holder, Status* st = nullptr) {
    BytesReader r(wire);
    auto got = ReadTCPPacket(r);
    if (st) *st = got.ok() ? Ok() : Status(got.error());
    if (!got.hasValue()) return nullptr;
    holder = std::move(got).value();
    return PacketAs<FilePacket>(holder);
}

TEST(FilePacket, WholeChunkPaddedWithLengthZero) {
    Bytes plain = RandomBytes(100);
    FilePacket f = chunk(1, 0, plain);
    Bytes wire = f.Pack().value();
    EXPECT_EQ(f.Payload.size(), 112u);
    EXPECT_EQ(f.EncryptLength, 0u);
    PacketPtr p;
    FilePacket* back = readBack(wire, p);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->EncryptLength, 0u);
    EXPECT_EQ(back->Payload, plain);
}

TEST(FilePacket, EqualLengthIsSentAsWholeChunk) {
    Bytes plain = RandomBytes(96);
    FilePacket f = chunk(3, 96, plain);
    ASSERT_TRUE(f.Pack().ok());
    EXPECT_EQ(f.EncryptLength, 0u);
    EXPECT_EQ(f.Payload.size(), 112u);
}

TEST(FilePacket, PartialChunk) {
    Bytes plain = RandomBytes(100);
    FilePacket f = chunk(1, 96, plain);
    Bytes wire = f.Pack().value();
    ASSERT_EQ(f.Payload.size(), 100u);
    Bytes iv(f.EnKey.begin(), f.EnKey.begin() + 16);
    Bytes head(plain.begin(), plain.begin() + 96);
    EXPECT_EQ(Bytes(f.Payload.begin(), f.Payload.begin() + 96), EncryptNotPadd(1, f.EnKey, iv, head).value());
    EXPECT_EQ(Bytes(f.Payload.begin() + 96, f.Payload.end()), Bytes(plain.begin() + 96, plain.end()));
    PacketPtr p;
    FilePacket* back = readBack(wire, p);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->EncryptLength, 96u);
    EXPECT_EQ(back->Payload, plain);
}

TEST(FilePacket, PackRefusals) {
    FilePacket notMultiple = chunk(1, 100, RandomBytes(100));
    EXPECT_EQ(notMultiple.Pack().error().text(), "fp.EncryptLength: 100, 必须是16的整数倍数据");
    FilePacket over = chunk(1, 112, RandomBytes(100));
    EXPECT_EQ(over.Pack().error().text(), "fp.EncryptLength: 112, Payload(len): 100, 加密长度超过实际数据长度");
}

TEST(FilePacket, EnKeyBuiltByHand) {
    FilePacket f = chunk(1, 0, RandomBytes(1));
    f.GetCryptoKey();
    Bytes md5Byte = Cat(RunKey(), ToBytes(",FileID:3-ZeoR-Offset:4096"));
    EXPECT_EQ(f.Md5Byte, md5Byte);
    EXPECT_EQ(f.EnKey, HandMd5(md5Byte));
}

TEST(FilePacket, UndecryptableChunkIsReported) {
    // Cipher 1, length 0, and a chunk whose decrypted padding count is 255.
    FilePacket f;
    f.Flag = kFlagPlain;
    f.AutoCrypt = true;
    f.Key = RunKey();
    f.FileID = 3;
    f.Offset = 4096;
    f.GetCryptoKey();
    Bytes iv(f.EnKey.begin(), f.EnKey.begin() + 16);
    Bytes ct = EncryptNotPadd(1, f.EnKey, iv, Bytes(32, 0xFF)).value();
    Bytes body = Cat(H("03 80 20 01 00"), ct);
    f.Length = body.size();
    BytesReader r(body);
    auto st = f.Unpack(r);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().text(), "FilePacket.Unpack, Decrypt(EncryptType: 1), AesCBCDecrypt, PKCS5Padding, Value: 255");
    EXPECT_EQ(f.RAWPayload, ct);
}

TEST(FilePacket, ShortChunkAndLimits) {
    // 16 bytes or fewer with length 0 are taken as they came.
    Bytes body = Cat(H("03 80 20 01 00"), ToBytes("0123456789abcdef"));
    FilePacket f;
    f.Flag = kFlagPlain;
    f.Length = body.size();
    f.AutoCrypt = true;
    f.Key = RunKey();
    BytesReader r(body);
    ASSERT_TRUE(f.Unpack(r).ok());
    EXPECT_EQ(ToString(f.Payload), "0123456789abcdef");

    Bytes shortBody = Cat(H("03 80 20 01 20"), RandomBytes(16));  // EncryptLength 32 > 16
    FilePacket g;
    g.Flag = kFlagPlain;
    g.Length = shortBody.size();
    g.AutoCrypt = true;
    g.Key = RunKey();
    BytesReader r2(shortBody);
    EXPECT_EQ(g.Unpack(r2).error().text(), "RAWPayload.Len: 16 limit EncLength: 32");

    FilePacket h;
    h.Length = 2;
    Bytes fields = H("03 80 20 01 00");
    BytesReader r3(fields);
    EXPECT_EQ(h.Unpack(r3).error().text(), "FilePacket.Pyaload length over: 8388608");
}

TEST(FilePacket, Texts) {
    FilePacket f = chunk(0, 0, ToBytes("ab"));
    ASSERT_TRUE(f.Pack().ok());
    EXPECT_EQ(f.String(), "FilePacket, types: 8, flag: 8, length: 7");
    EXPECT_EQ(f.Debug(), "FilePacket, types: 8, flag: 8, length: 7, fileid: 3, Offset: 4096.");
}

}  // namespace
}  // namespace pellwin::packets
