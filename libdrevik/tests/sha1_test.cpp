// SHA-1 against known digests and OpenSSL around the block boundaries.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "openssl_oracle.h"
#include "test_keys.h"
#include "utility/sha1.h"

using drevik_test::Bytes;

namespace {

Bytes digest(const Bytes& data) {
    sha1_ctx ctx;
    sha1_init(&ctx);
    sha1_update(&ctx, data.data(), data.size());
    Bytes out(20);
    sha1_final(&ctx, out.data());
    return out;
}

std::string hexOf(const Bytes& b) { return drevik_test::hex(b.data(), b.size()); }

}  // namespace

TEST(Sha1, KnownDigests) {
    EXPECT_EQ(hexOf(digest({})), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(hexOf(digest({'a', 'b', 'c'})), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(hexOf(digest(Bytes(1000000, 'a'))), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(Sha1, MatchesOpenSslAcrossBlockBoundaries) {
    for (size_t len : {1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 127u, 128u, 129u, 1000u, 4097u}) {
        const Bytes data = drevik_test::randomBytes(len, len);
        EXPECT_EQ(digest(data), drevik_test::opensslSha1(data)) << len;
    }
}

TEST(Sha1, ManySmallUpdatesEqualOneLargeOne) {
    std::mt19937_64 rng(5);
    const Bytes data = drevik_test::randomBytes(20000, 6);
    sha1_ctx ctx;
    sha1_init(&ctx);
    size_t off = 0;
    while (off < data.size()) {
        size_t n = std::min<size_t>(rng() % 8, data.size() - off);
        sha1_update(&ctx, data.data() + off, n);
        off += n;
    }
    Bytes out(20);
    sha1_final(&ctx, out.data());
    EXPECT_EQ(out, drevik_test::opensslSha1(data));
}
