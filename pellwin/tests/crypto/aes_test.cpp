// AES and MD5 against OpenSSL's EVP called directly with its own padding.
#include "baselib/crypto/aes.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

#include "baselib/common/format.h"
#include "baselib/crypto/md5.h"
#include "pkcs7_cases.h"
#include "support/openssl_reference.h"

namespace pellwin::crypto {
namespace {

using testsupport::RandomBytes;

// The references: EVP with its built-in PKCS#7 padding for CBC, none for CFB.
const EVP_CIPHER* cbc(size_t keyLen) {
    return keyLen == 16 ? EVP_aes_128_cbc() : keyLen == 24 ? EVP_aes_192_cbc() : EVP_aes_256_cbc();
}
const EVP_CIPHER* cfb(size_t keyLen) {
    return keyLen == 16 ? EVP_aes_128_cfb128() : keyLen == 24 ? EVP_aes_192_cfb128() : EVP_aes_256_cfb128();
}

TEST(Aes, MatchesEvpForEveryKeySizeAndLength) {
    for (size_t keyLen : {16, 24, 32}) {
        for (size_t len : {0, 1, 15, 16, 17, 1000}) {
            Bytes key = RandomBytes(keyLen), iv = RandomBytes(16), data = RandomBytes(len);
            SCOPED_TRACE(Sprintf("key %d, data %d", keyLen, len));

            auto enc = AesCBCEncrypt(data, key, iv);
            ASSERT_TRUE(enc.ok());
            EXPECT_EQ(enc.value(), testsupport::EvpCipher(cbc(keyLen), true, true, key, iv, data));
            EXPECT_EQ(enc.value().size(), (len / 16 + 1) * 16);
            auto dec = AesCBCDecrypt(enc.value(), key, iv);
            ASSERT_TRUE(dec.ok());
            EXPECT_EQ(dec.value(), data);

            auto cf = AesCFBEncrypt(data, key, iv);
            ASSERT_TRUE(cf.ok());
            EXPECT_EQ(cf.value(), testsupport::EvpCipher(cfb(keyLen), true, false, key, iv, data));
            auto back = AesCFBDecrypt(cf.value(), key, iv);
            ASSERT_TRUE(back.ok());
            EXPECT_EQ(back.value(), data);

            if (len % 16 == 0) {
                auto np = AesCBCEncryptNotPadd(data, key, iv);
                ASSERT_TRUE(np.ok());
                EXPECT_EQ(np.value(), testsupport::EvpCipher(cbc(keyLen), true, false, key, iv, data));
                auto npd = AesCBCDecryptNotPadd(np.value(), key, iv);
                ASSERT_TRUE(npd.ok());
                EXPECT_EQ(npd.value(), data);
            }
        }
    }
}

TEST(Aes, OnlyTheFirstSixteenIvBytesCount) {
    Bytes key = RandomBytes(32), iv = RandomBytes(32), data = RandomBytes(40);
    Bytes iv16(iv.begin(), iv.begin() + 16);
    EXPECT_EQ(AesCBCEncrypt(data, key, iv).value(), AesCBCEncrypt(data, key, iv16).value());
    EXPECT_EQ(AesCFBEncrypt(data, key, iv).value(), AesCFBEncrypt(data, key, iv16).value());
}

TEST(Aes, ArgumentChecksInOrder) {
    Bytes key = RandomBytes(16), iv = RandomBytes(16), shortIv = RandomBytes(8), none;
    Bytes d16 = RandomBytes(16), d17 = RandomBytes(17);
    struct Row {
        Result<Bytes> got;
        const char* want;
    } rows[] = {
        {AesCBCEncrypt(d16, none, iv), "AesCBCEncrypt, key or iv null"},
        {AesCBCEncrypt(d16, key, none), "AesCBCEncrypt, key or iv null"},
        {AesCBCEncrypt(d16, key, shortIv), "AesCBCEncrypt, iv length error"},
        {AesCBCEncryptNotPadd(d16, none, iv), "AesCBCEncryptNotPadd, key or iv null"},
        {AesCBCEncryptNotPadd(d16, key, shortIv), "AesCBCEncryptNotPadd, iv length error"},
        {AesCBCEncryptNotPadd(d17, key, iv), "AesCBCEncryptNotPadd, data length: 17, 不是 16的整数倍"},
        {AesCBCDecrypt(none, key, iv), "AesCBCDecrypt, crypted, key or iv null"},
        {AesCBCDecrypt(d16, key, shortIv), "AesCBCDecrypt, iv length error"},
        {AesCBCDecrypt(d17, key, iv), "AesCBCDecrypt, data length: 17, 不是 16的整数倍"},
        {AesCBCDecryptNotPadd(d16, none, iv), "AesCBCDecryptNotPadd, key or iv null"},
        {AesCBCDecryptNotPadd(d16, key, shortIv), "AesCBCDecryptNotPadd, iv length error"},
        {AesCBCDecryptNotPadd(d17, key, iv), "AesCBCDecryptNotPadd, data length: 17, 不是 16的整数倍"},
        {AesCFBEncrypt(d16, key, none), "AesCFBEncrypt, key or iv null"},
        {AesCFBEncrypt(d16, key, shortIv), "AesCFBEncrypt, iv length error"},
        {AesCFBDecrypt(d16, none, iv), "AesCFBDecrypt, key or iv null"},
        {AesCFBDecrypt(d16, key, shortIv), "AesCFBDecrypt, iv length error"},
        {AesCBCEncrypt(d16, RandomBytes(20), iv), "aes: invalid key size 20"},
        {AesCFBDecrypt(d16, RandomBytes(31), iv), "aes: invalid key size 31"},
    };
    for (const auto& r : rows) {
        ASSERT_FALSE(r.got.ok()) << r.want;
        EXPECT_EQ(r.got.error().text(), r.want);
    }
    // Unpadded CBC and CFB accept empty data.
    EXPECT_TRUE(AesCBCDecryptNotPadd(none, key, iv).value().empty());
    EXPECT_TRUE(AesCFBEncrypt(none, key, iv).value().empty());
}

// The same verdicts as the camera libraries' decryptors, behind a first
// block of data so the padding is not all there is.
TEST(Aes, WholePaddingIsChecked) {
    Bytes key = RandomBytes(16), iv = RandomBytes(16);
    const Bytes first = RandomBytes(16);
    for (const auto& c : ostrel::pkcs7test::paddingCases()) {
        Bytes plain = first;
        plain.insert(plain.end(), c.lastBlock.begin(), c.lastBlock.end());
        auto got = AesCBCDecrypt(AesCBCEncryptNotPadd(plain, key, iv).value(), key, iv);
        if (c.padding == 0) {
            ASSERT_FALSE(got.ok()) << c.name;
            EXPECT_EQ(got.error().text(),
                      "AesCBCDecrypt, PKCS5Padding, Value: " + std::to_string(c.lastBlock.back()))
                << c.name;
        } else {
            ASSERT_TRUE(got.ok()) << c.name;
            EXPECT_EQ(got.value(), Bytes(plain.begin(), plain.end() - static_cast<long>(c.padding))) << c.name;
        }
    }
}

TEST(Aes, PKCS5Padding) {
    EXPECT_EQ(PKCS5Padding(Bytes(5, 1), 16), [] {
        Bytes b(5, 1);
        b.insert(b.end(), 11, 11);
        return b;
    }());
    EXPECT_EQ(PKCS5Padding(Bytes(16, 0), 16).size(), 32u);
    EXPECT_EQ(PKCS5Padding(Bytes(16, 0), 16).back(), 16);
    EXPECT_EQ(PKCS5Padding(Bytes(), 16), Bytes(16, 16));
}

TEST(Md5, KnownDigests) {
    EXPECT_EQ(MD5(std::string_view("")), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(MD5(std::string_view("abc")), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(MD5(ToBytes("abc")), "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
}  // namespace pellwin::crypto
