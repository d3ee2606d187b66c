// Digests, HMAC and Base64 against OpenSSL called directly.
#include "baselib/crypto/digest.h"

#include <gtest/gtest.h>

#include "baselib/common/format.h"
#include "baselib/crypto/base64.h"
#include "baselib/crypto/md5.h"
#include "support/openssl_reference.h"

namespace pellwin::crypto {
namespace {

using testsupport::EvpBase64;
using testsupport::EvpDigest;
using testsupport::EvpHmac;

std::string randomText(size_t n) {
    Bytes b = testsupport::RandomBytes(n);
    return std::string(b.begin(), b.end());
}

TEST(Digest, MatchesEvpForEveryLength) {
    for (size_t len : {0, 1, 55, 56, 64, 65, 1000}) {
        const std::string data = randomText(len);
        EXPECT_EQ(SHA1(data), EvpDigest(EVP_sha1(), data));
        EXPECT_EQ(SHA1Hex(data), HexEncode(EvpDigest(EVP_sha1(), data)));
        EXPECT_EQ(SHA256(data), EvpDigest(EVP_sha256(), data));
        EXPECT_EQ(SHA256Hex(data), HexEncode(EvpDigest(EVP_sha256(), data)));
        EXPECT_EQ(MD5Raw(data), EvpDigest(EVP_md5(), data));
        EXPECT_EQ(MD5(data), HexEncode(MD5Raw(data)));
        for (size_t keyLen : {0, 5, 64, 100}) {  // 100: longer than a block, hashed first
            const std::string key = randomText(keyLen);
            EXPECT_EQ(HmacSHA1(key, data), EvpHmac(EVP_sha1(), key, data));
            EXPECT_EQ(HmacSHA256(key, data), EvpHmac(EVP_sha256(), key, data));
        }
    }
    EXPECT_EQ(SHA1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(Base64, RoundTripsAndMatchesEvp) {
    for (size_t len : {0, 1, 2, 3, 4, 5, 100}) {
        const std::string data = randomText(len);
        EXPECT_EQ(Base64Encode(data), EvpBase64(data));
        EXPECT_EQ(Base64Decode(Base64Encode(data)), std::optional<std::string>(data));
    }
}

TEST(Base64, StrictDecode) {
    for (const char* bad : {"A", "AB=", "AB=C", "A===", "AB C", "AB\nCD", "ABC*", "AB==AB==", "AR==" /* stray bits */})
        EXPECT_FALSE(Base64Decode(bad).has_value()) << bad;
    EXPECT_EQ(Base64Decode("AQ=="), std::optional<std::string>(std::string(1, '\x01')));
}

}  // namespace
}  // namespace pellwin::crypto
