// Packet-level ciphers against OpenSSL's EVP called directly.
#include "qerpc/packets/cipher.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "support/openssl_reference.h"
#include "test_support.h"

namespace pellwin::packets {
namespace {

using testing::RandomBytes;

const EVP_CIPHER* evpCipher(int encType) {
    switch (encType) {
    case 1: return EVP_aes_128_cbc();
    case 2: return EVP_aes_192_cbc();
    case 3: return EVP_aes_256_cbc();
    case 4: return EVP_aes_128_cfb128();
    case 5: return EVP_aes_192_cfb128();
    default: return EVP_aes_256_cfb128();
    }
}

// EVP takes only as many key bytes as the cipher needs: the cut of the table.
Bytes evp(int encType, bool enc, bool padding, const Bytes& key, const Bytes& iv, const Bytes& data) {
    return pellwin::testsupport::EvpCipher(evpCipher(encType), enc, padding, key, iv, data);
}

TEST(PacketCipher, CiphersOneToSixMatchEvp) {
    for (int t = 1; t <= 6; ++t) {
        bool cbc = t <= 3;
        for (size_t len : {0, 1, 15, 16, 17, 1000}) {
            SCOPED_TRACE(Sprintf("cipher %d, length %d", t, len));
            Bytes key = RandomBytes(32), iv = RandomBytes(32), data = RandomBytes(len);
            auto enc = Encrypt(t, key, iv, data);
            ASSERT_TRUE(enc.ok());
            EXPECT_EQ(enc.value(), evp(t, true, cbc, key, iv, data));
            auto dec = Decrypt(t, key, iv, enc.value());
            ASSERT_TRUE(dec.ok());
            EXPECT_EQ(dec.value(), data);
            if (!cbc || len % 16 == 0) {
                auto np = EncryptNotPadd(t, key, iv, data);
                ASSERT_TRUE(np.ok());
                EXPECT_EQ(np.value(), evp(t, true, false, key, iv, data));
                EXPECT_EQ(np.value().size(), len);
                auto back = DecryptNotPadd(t, key, iv, np.value());
                ASSERT_TRUE(back.ok());
                EXPECT_EQ(back.value(), data);
            } else {
                EXPECT_FALSE(EncryptNotPadd(t, key, iv, data).ok());
            }
        }
    }
}

TEST(PacketCipher, EdgeList) {
    Bytes key = RandomBytes(32), iv = RandomBytes(16), d16 = RandomBytes(16);
    for (int t = 0; t <= 6; ++t) {
        EXPECT_EQ(Encrypt(t, RandomBytes(31), iv, d16).error().text(), "key, iv length not match");
        EXPECT_EQ(Encrypt(t, key, RandomBytes(20), d16).error().text(), "key, iv length not match");
        EXPECT_EQ(DecryptNotPadd(t, key, RandomBytes(15), d16).error().text(), "key, iv length not match");
    }
    EXPECT_EQ(Encrypt(0, key, iv, d16).value(), d16);
    EXPECT_EQ(Encrypt(3, key, iv, d16).value().size(), 32u);
    EXPECT_EQ(EncryptNotPadd(3, key, iv, d16).value().size(), 16u);
    EXPECT_EQ(EncryptNotPadd(3, key, iv, RandomBytes(17)).error().text(),
              "AesCBCEncryptNotPadd, data length: 17, 不是 16的整数倍");
    EXPECT_EQ(Encrypt(7, key, iv, d16).error().text(), "not support EncType: 7");
    EXPECT_EQ(Decrypt(255, key, iv, d16).error().text(), "not support EncType: 255");

    // Decrypted last byte 0x11: the padding count is refused.
    Bytes plain(16, 0);
    plain[15] = 0x11;
    Bytes ct = EncryptNotPadd(1, key, iv, plain).value();
    EXPECT_EQ(Decrypt(1, key, iv, ct).error().text(), "AesCBCDecrypt, PKCS5Padding, Value: 17");

    for (int t : {4, 5, 6}) EXPECT_EQ(Encrypt(t, key, iv, RandomBytes(37)).value().size(), 37u);
}

TEST(PacketCipher, KeyBytesEachCipherUses) {
    Bytes key = RandomBytes(32), iv = RandomBytes(16), data = RandomBytes(32);
    Bytes tail = key;
    tail[20] ^= 1;  // inside the first 24, outside the first 16
    Bytes last = key;
    last[31] ^= 1;
    struct Row {
        int cipher;
        bool seesByte20;
        bool seesByte31;
    } rows[] = {{1, false, false}, {4, false, false}, {2, true, false}, {5, true, false}, {3, true, true}, {6, true, true}};
    for (const auto& r : rows) {
        Bytes base = Encrypt(r.cipher, key, iv, data).value();
        EXPECT_EQ(Encrypt(r.cipher, tail, iv, data).value() != base, r.seesByte20) << r.cipher;
        EXPECT_EQ(Encrypt(r.cipher, last, iv, data).value() != base, r.seesByte31) << r.cipher;
    }
}

TEST(PacketCipher, InPlaceAndLeadingMatchEvp) {
    for (int t = 1; t <= 6; ++t) {
        for (size_t n : {0, 16, 48, 160}) {
            SCOPED_TRACE(Sprintf("cipher %d, leading %d", t, n));
            Bytes key = RandomBytes(32), iv = RandomBytes(32), data = RandomBytes(200);
            const Bytes head(data.begin(), data.begin() + static_cast<long>(n));
            Bytes expect = evp(t, true, false, key, iv, head);
            expect.insert(expect.end(), data.begin() + static_cast<long>(n), data.end());

            auto lead = EncryptLeading(t, key, iv, data, n);
            ASSERT_TRUE(lead.ok()) << lead.error().text();
            EXPECT_EQ(lead.value(), expect);
            Bytes inPlace = data;
            ASSERT_TRUE(EncryptInPlace(t, key, iv, inPlace.data(), n).ok());
            EXPECT_EQ(inPlace, expect);

            auto back = DecryptLeading(t, key, iv, expect, n);
            ASSERT_TRUE(back.ok()) << back.error().text();
            EXPECT_EQ(back.value(), data);
            ASSERT_TRUE(DecryptInPlace(t, key, iv, inPlace.data(), n).ok());
            EXPECT_EQ(inPlace, data);
        }
    }
}

TEST(PacketCipher, InPlaceAndLeadingRefusals) {
    Bytes key = RandomBytes(32), iv = RandomBytes(16), data = RandomBytes(40);
    const Bytes original = data;
    struct Row {
        const char* name;
        Status result;
        const char* err;
    } rows[] = {
        {"short key", EncryptInPlace(3, RandomBytes(31), iv, data.data(), 16), "key, iv length not match"},
        {"odd iv", DecryptInPlace(6, key, RandomBytes(20), data.data(), 16), "key, iv length not match"},
        {"cipher 7", EncryptInPlace(7, key, iv, data.data(), 16), "not support EncType: 7"},
        {"cbc 17", EncryptInPlace(1, key, iv, data.data(), 17),
         "AesCBCEncryptNotPadd, data length: 17, 不是 16的整数倍"},
        {"cbc 24 back", DecryptInPlace(2, key, iv, data.data(), 24),
         "AesCBCDecryptNotPadd, data length: 24, 不是 16的整数倍"},
    };
    for (const Row& r : rows) {
        ASSERT_FALSE(r.result.ok()) << r.name;
        EXPECT_EQ(r.result.error().text(), r.err) << r.name;
    }
    EXPECT_EQ(data, original);  // a refusal touches nothing
    EXPECT_EQ(EncryptLeading(3, key, iv, data, 48).error().text(), "leading length 48 over data length 40");
    EXPECT_EQ(DecryptLeading(3, key, iv, data, 17).error().text(),
              "AesCBCDecryptNotPadd, data length: 17, 不是 16的整数倍");
    ASSERT_TRUE(EncryptInPlace(0, key, iv, data.data(), 40).ok());
    EXPECT_EQ(data, original);  // cipher 0 leaves the bytes as they are
}

}  // namespace
}  // namespace pellwin::packets
