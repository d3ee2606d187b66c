// Encrypted clips: what is encrypted (whole blocks of an image, at most the
// first 1040 bytes of a payload), with which cipher, and reading them back.
#include <gtest/gtest.h>

#include "qorv_fixture.h"
#include "support/openssl_reference.h"

namespace pellwin::qorvcloud {
namespace {

using namespace testing;
using testsupport::EvpCipher;

const Bytes kKey = pattern(32, 0x41);
// The IV is bytes 16 to 31 of the key. It is built from kKey, which must therefore stay defined
// above it.
const Bytes kIv(kKey.begin() + 16, kKey.end());

// Types 1 to 3 are CBC and 4 to 6 are CFB, both with key sizes of 128, 192 and 256 bits in that
// order.
const EVP_CIPHER* cipherOf(uint8_t type) {
    switch (type) {
    case 1: return EVP_aes_128_cbc();
    case 2: return EVP_aes_192_cbc();
    case 3: return EVP_aes_256_cbc();
    case 4: return EVP_aes_128_cfb128();
    case 5: return EVP_aes_192_cfb128();
    default: return EVP_aes_256_cfb128();
    }
}

// Shorter ciphers use the front of the 32-byte key: 16 bytes for types 1 and 4, 24 for 2 and 5.
// The IV is the same for each type.
Bytes keyFor(uint8_t type) {
    const size_t len = type == 1 || type == 4 ? 16 : type == 2 || type == 5 ? 24 : 32;
    return Bytes(kKey.begin(), kKey.begin() + long(len));
}

// The leading n bytes through the reference cipher, the rest unchanged.
Bytes reference(uint8_t type, const Bytes& data, size_t n) {
    // Callers pass a multiple of 16 for n (96, 1024 or 1040), so the output is as long as the
    // input and the file offsets hold.
    Bytes out = EvpCipher(cipherOf(type), true, false, keyFor(type), kIv, Bytes(data.begin(), data.begin() + long(n)));
    out.insert(out.end(), data.begin() + long(n), data.end());
    return out;
}

constexpr size_t kThumb = 100;
// One byte below the 1040-byte limit, exactly at it, and well above.
const size_t kPayloads[] = {1039, 1040, 5000};

// A plain v3 clip with a 100-byte thumbnail and the three payloads; the
// offsets of its image and payloads.
struct Clip {
    Bytes file;
    // The image follows 15 header bytes and its own 3-byte length.
    size_t image = 18;
    std::vector<size_t> payloads;
};

Clip plainClip(uint8_t encTypeInHeader) {
    QorvFile w;
    Header h = v3Header();
    (void)w.SetAVFormat(h);
    (void)w.AppendJPG(pattern(kThumb, 7));
    Clip c;
    size_t at = 18 + kThumb;
    for (size_t i = 0; i < 3; ++i) {
        AVHeader fh;
        fh.AV = 1;
        fh.Timems = uint32_t(i * 40);
        (void)w.AppendAVFrame(pattern(kPayloads[i], uint8_t(i * 13)), fh);
        // A 9-byte frame head stands before each payload. The first frame starts at 118, so the
        // payloads lie at 127, 1175 and 2224.
        c.payloads.push_back(at + 9);
        at += 9 + kPayloads[i];
    }
    c.file = w.Pack().value();
    // Marks the clip as encrypted while its contents are still plain, which the tests then seal
    // themselves or leave so. The type sits in bits 3 to 5 (type 3 sets 0x18), and the other bits
    // of the byte are kept.
    c.file[14] = uint8_t(c.file[14] | encTypeInHeader << 3);
    return c;
}

TEST(QorvCrypt, TheWriterEncryptsAsTheReferenceCipherAndReadsBack) {
    QorvFile w;
    Header h = v3Header();
    h.EncType = 3;
    ASSERT_TRUE(w.SetAVFormat(h));
    ASSERT_TRUE(w.SetAesKey(kKey));
    ASSERT_TRUE(w.AppendJPG(pattern(kThumb, 7)));
    for (size_t i = 0; i < 3; ++i) {
        AVHeader fh;
        fh.AV = 1;
        fh.Timems = uint32_t(i * 40);
        ASSERT_TRUE(w.AppendAVFrame(pattern(kPayloads[i], uint8_t(i * 13)), fh));
    }
    auto packed = w.Pack();
    ASSERT_TRUE(packed) << packed.error().text();
    const Bytes& f = packed.value();
    const Clip plain = plainClip(3);
    ASSERT_EQ(f.size(), plain.file.size());
    EXPECT_EQ(f[14] >> 3 & 7, 3);
    // The thumbnail: 96 bytes encrypted, 4 plain.
    EXPECT_EQ(Bytes(f.begin() + 18, f.begin() + 18 + kThumb), reference(3, pattern(kThumb, 7), 96));
    // Below 1040 bytes only whole blocks are encrypted: 1039 gives 64 * 16 = 1024 and leaves 15
    // bytes plain. From 1040 up it is exactly 1040, which leaves 3960 bytes of the last payload
    // plain.
    const size_t encrypted[] = {1024, 1040, 1040};
    for (size_t i = 0; i < 3; ++i) {
        const Bytes payload = pattern(kPayloads[i], uint8_t(i * 13));
        const auto at = f.begin() + long(plain.payloads[i]);
        EXPECT_EQ(Bytes(at, at + long(kPayloads[i])), reference(3, payload, encrypted[i])) << kPayloads[i];
    }

    QorvFile r;
    auto frames = r.Unpack(f, std::string(kKey.begin(), kKey.end()));
    // Unpack ends with an error even on a good file, so the test asks for the value and then
    // checks that the error is the normal end of frames.
    ASSERT_TRUE(frames.hasValue());
    EXPECT_EQ(frames.error().text(), "qorv.GetAVFrame(), Audio/Video Frame read end");
    ASSERT_EQ(frames.value().size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(frames.value()[i].Payload, pattern(kPayloads[i], uint8_t(i * 13)));
    ASSERT_EQ(r.Head.Images.size(), 1u);
    EXPECT_EQ(r.Head.Images[0].ImageBody, pattern(kThumb, 7));
}

// These clips are sealed by the reference cipher and not by the writer, so a mistake that writer
// and reader have in common cannot pass unseen.
TEST(QorvCrypt, EveryCipherTypeReadsBackFromReferenceFixtures) {
    for (uint8_t type : {1, 2, 3, 4, 5, 6}) {
        Clip c = plainClip(type);
        const Bytes image(c.file.begin() + 18, c.file.begin() + 18 + kThumb);
        const Bytes sealedImage = reference(type, image, 96);
        std::copy(sealedImage.begin(), sealedImage.end(), c.file.begin() + 18);
        for (size_t i = 0; i < 3; ++i) {
            // The image and each payload are encrypted on their own, starting again from the same
            // IV; no cipher state runs from one to the next.
            const auto at = c.file.begin() + long(c.payloads[i]);
            const Bytes payload(at, at + long(kPayloads[i]));
            const Bytes sealed = reference(type, payload, kPayloads[i] < 1040 ? kPayloads[i] / 16 * 16 : 1040);
            std::copy(sealed.begin(), sealed.end(), at);
        }
        QorvFile r;
        auto frames = r.Unpack(c.file, std::string(kKey.begin(), kKey.end()));
        ASSERT_TRUE(frames.hasValue()) << int(type) << ": " << frames.error().text();
        ASSERT_EQ(frames.value().size(), 3u) << int(type);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(frames.value()[i].Payload, pattern(kPayloads[i], uint8_t(i * 13))) << int(type);
        EXPECT_EQ(r.Head.Images[0].ImageBody, pattern(kThumb, 7)) << int(type);
    }
}

TEST(QorvCrypt, KeysAreCheckedAndNeverShown) {
    QorvFile r;
    const Bytes shortKey = pattern(31, 0x61);
    Status st = r.SetAesKey(shortKey);
    ASSERT_FALSE(st);
    const std::string text = st.error().text();
    const std::string tail = "长度不是32位";
    ASSERT_GE(text.size(), tail.size());
    // Only the end of the message is compared, as the text before it is not fixed here.
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_EQ(text.find(std::string(shortKey.begin(), shortKey.end())), std::string::npos);

    // An encrypted file read without its key fails at its first image.
    Clip c = plainClip(3);
    // The clip's image is in fact plain. The type in the header is enough to make the reader want
    // a key.
    QorvFile keyless;
    auto frames = keyless.Unpack(c.file, "");
    ASSERT_FALSE(frames);
    EXPECT_NE(frames.error().text().find("decrypto, EncType: 3"), std::string::npos) << frames.error().text();
    EXPECT_EQ(frames.error().text().find(std::string(kKey.begin(), kKey.end())), std::string::npos);
    // The key must not turn up in hexadecimal either, which the search for its raw bytes would
    // miss.
    EXPECT_EQ(frames.error().text().find(HexEncode(kKey)), std::string::npos);
}

}  // namespace
}  // namespace pellwin::qorvcloud
