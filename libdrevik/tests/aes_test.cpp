// Both AES modules against FIPS-197's examples and OpenSSL on random data.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "openssl_oracle.h"
#include "pkcs7_cases.h"
#include "test_keys.h"
#include "utility/aes.h"
#include "utl_aes.h"

using drevik_test::Bytes;
using drevik_test::opensslAes;
using drevik_test::randomBytes;

namespace {

int keyTypeFor(int bits) { return bits == 128 ? UTL_AES_KEY_128 : bits == 192 ? UTL_AES_KEY_192 : UTL_AES_KEY_256; }

Bytes fromHex(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

utl_aes_ctx byteContext(const Bytes& key, const Bytes& iv, int bits) {
    utl_aes_ctx ctx;
    EXPECT_EQ(utl_aes_init(&ctx, key.data(), iv.data(), keyTypeFor(bits)), 0);
    return ctx;
}

std::vector<uint32_t> schedule(const Bytes& key, int bits) {
    std::vector<uint32_t> w(AES_SCHEDULE_WORDS);
    aes_key_setup(key.data(), w.data(), bits);
    return w;
}

const int kBits[] = {128, 192, 256};

}  // namespace

TEST(Aes, Fips197Examples) {
    struct Row {
        int bits;
        const char* cipher;
    };
    const Row rows[] = {{128, "69c4e0d86a7b0430d8cdb78070b4c55a"},
                        {192, "dda97ca4864cdfe06eaf70a0ec0d7191"},
                        {256, "8ea2b7ca516745bfeafc49904b496089"}};
    const Bytes plain = fromHex("00112233445566778899aabbccddeeff");
    for (const Row& row : rows) {
        Bytes key(row.bits / 8);
        for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i);
        const Bytes expect = fromHex(row.cipher);

        utl_aes_ctx ctx = byteContext(key, Bytes(16), row.bits);
        Bytes block = plain;
        utl_aes_ecb_encrypt(&ctx, block.data());
        EXPECT_EQ(block, expect) << row.bits;
        utl_aes_ecb_decrypt(&ctx, block.data());
        EXPECT_EQ(block, plain);

        auto w = schedule(key, row.bits);
        Bytes out(16);
        aes_encrypt_block(plain.data(), out.data(), w.data(), row.bits);
        EXPECT_EQ(out, expect) << row.bits;
        aes_decrypt_block(out.data(), out.data(), w.data(), row.bits);
        EXPECT_EQ(out, plain);
    }
}

// NIST SP 800-38A, appendix F: ECB (F.1), CBC (F.2) and CTR (F.5) with the
// four plaintext blocks, for each key size, through both modules.
TEST(Aes, Sp80038aExamplesThroughBothModules) {
    const Bytes plain = fromHex(
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const Bytes iv = fromHex("000102030405060708090a0b0c0d0e0f");
    const Bytes counter = fromHex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
    struct Row {
        int bits;
        const char* key;
        const char* ecb;
        const char* cbc;
        const char* ctr;
    } const rows[] = {
        {128, "2b7e151628aed2a6abf7158809cf4f3c",
         "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
         "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4",
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
         "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7",
         "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff"
         "5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170a0f3009cee"},
        {192, "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
         "bd334f1d6e45f25ff712a214571fa5cc974104846d0ad3ad7734ecb3ecee4eef"
         "ef7afd2270e2e60adce0ba2face6444e9a4b41ba738d6c72fb16691603c18e0e",
         "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
         "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd",
         "1abc932417521ca24f2b0459fe7e6e0b090339ec0aa6faefd5ccc2c6f4ce8e94"
         "1e36b26bd1ebc670d1bd1d665620abf74f78a7f6d29809585a97daec58c6b050"},
        {256, "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
         "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7",
         "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
         "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b",
         "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c5"
         "2b0930daa23de94ce87017ba2d84988ddfc9c58db67aada613c2dd08457941a6"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bits);
        const Bytes key = fromHex(row.key);
        const auto w = schedule(key, row.bits);

        Bytes bytes = plain, words(plain.size());
        utl_aes_ctx ctx = byteContext(key, iv, row.bits);
        for (size_t off = 0; off < bytes.size(); off += 16) {
            utl_aes_ecb_encrypt(&ctx, bytes.data() + off);
            aes_encrypt_block(plain.data() + off, words.data() + off, w.data(), row.bits);
        }
        EXPECT_EQ(bytes, fromHex(row.ecb));
        EXPECT_EQ(words, fromHex(row.ecb));

        bytes = plain;
        ASSERT_EQ(utl_aes_cbc_encrypt_inplace(&ctx, bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
        EXPECT_EQ(bytes, fromHex(row.cbc));
        ASSERT_EQ(aes_encrypt_cbc(plain.data(), plain.size(), words.data(), w.data(), row.bits, iv.data()), 1);
        EXPECT_EQ(words, fromHex(row.cbc));
        ASSERT_EQ(aes_decrypt_cbc(words.data(), words.size(), words.data(), w.data(), row.bits, iv.data()), 1);
        EXPECT_EQ(words, plain);

        ctx = byteContext(key, counter, row.bits);
        bytes = plain;
        utl_aes_ctr_crypt(&ctx, bytes.data(), static_cast<uint32_t>(bytes.size()));
        EXPECT_EQ(bytes, fromHex(row.ctr));
        aes_crypt_ctr(plain.data(), plain.size(), words.data(), w.data(), row.bits, counter.data());
        EXPECT_EQ(words, fromHex(row.ctr));
    }
}

TEST(Aes, BothModulesMatchOpenSslOnRandomData) {
    uint64_t seed = 1;
    for (int bits : kBits) {
        for (size_t blocks : {1u, 2u, 7u, 64u}) {
            const Bytes key = randomBytes(bits / 8, seed++);
            const Bytes iv = randomBytes(16, seed++);
            const Bytes data = randomBytes(16 * blocks, seed++);
            const auto w = schedule(key, bits);

            // ECB, block by block.
            const Bytes ecb = opensslAes("ecb", bits, key, {}, data, true);
            utl_aes_ctx ctx = byteContext(key, iv, bits);
            Bytes mine = data;
            for (size_t off = 0; off < mine.size(); off += 16) utl_aes_ecb_encrypt(&ctx, mine.data() + off);
            EXPECT_EQ(mine, ecb) << bits;
            Bytes words(data.size());
            for (size_t off = 0; off < data.size(); off += 16)
                aes_encrypt_block(data.data() + off, words.data() + off, w.data(), bits);
            EXPECT_EQ(words, ecb) << bits;

            // CBC without padding.
            const Bytes cbc = opensslAes("cbc", bits, key, iv, data, true);
            mine = data;
            ctx = byteContext(key, iv, bits);
            ASSERT_EQ(utl_aes_cbc_encrypt_inplace(&ctx, mine.data(), static_cast<uint32_t>(mine.size())), 0);
            EXPECT_EQ(mine, cbc);
            ctx = byteContext(key, iv, bits);
            ASSERT_EQ(utl_aes_cbc_decrypt_inplace(&ctx, mine.data(), static_cast<uint32_t>(mine.size())), 0);
            EXPECT_EQ(mine, data);
            ASSERT_EQ(aes_encrypt_cbc(data.data(), data.size(), words.data(), w.data(), bits, iv.data()), 1);
            EXPECT_EQ(words, cbc);
            ASSERT_EQ(aes_decrypt_cbc(cbc.data(), cbc.size(), words.data(), w.data(), bits, iv.data()), 1);
            EXPECT_EQ(words, data);

            // CTR over a length that ends in a partial block.
            const Bytes odd = randomBytes(16 * blocks + 5, seed++);
            const Bytes ctr = opensslAes("ctr", bits, key, iv, odd, true);
            mine = odd;
            ctx = byteContext(key, iv, bits);
            utl_aes_ctr_crypt(&ctx, mine.data(), static_cast<uint32_t>(mine.size()));
            EXPECT_EQ(mine, ctr);
            Bytes ctrOut(odd.size());
            aes_crypt_ctr(odd.data(), odd.size(), ctrOut.data(), w.data(), bits, iv.data());
            EXPECT_EQ(ctrOut, ctr);

            // Padded CBC of the byte-oriented module equals OpenSSL's PKCS#7.
            const Bytes padded = opensslAes("cbc", bits, key, iv, odd, true, true);
            ctx = byteContext(key, iv, bits);
            Bytes out(odd.size() + 16);
            uint32_t outLen = static_cast<uint32_t>(out.size());
            ASSERT_EQ(utl_aes_cbc_encrypt(&ctx, odd.data(), static_cast<uint32_t>(odd.size()), out.data(), &outLen), 0);
            out.resize(outLen);
            EXPECT_EQ(out, padded);
            ctx = byteContext(key, iv, bits);
            Bytes back(out.size());
            uint32_t backLen = static_cast<uint32_t>(back.size());
            ASSERT_EQ(utl_aes_cbc_decrypt(&ctx, out.data(), outLen, back.data(), &backLen), 0);
            back.resize(backLen);
            EXPECT_EQ(back, odd);
        }
    }
}

TEST(Aes, ByteModuleChainingValueAdvances) {
    const Bytes key = randomBytes(16, 7), iv = randomBytes(16, 8), data = randomBytes(64, 9);
    // Two CBC or CTR calls of 32 bytes equal one call of 64.
    utl_aes_ctx ctx = byteContext(key, iv, 128);
    Bytes split = data;
    utl_aes_cbc_encrypt_inplace(&ctx, split.data(), 32);
    utl_aes_cbc_encrypt_inplace(&ctx, split.data() + 32, 32);
    EXPECT_EQ(split, opensslAes("cbc", 128, key, iv, data, true));
    ctx = byteContext(key, iv, 128);
    split = data;
    utl_aes_ctr_crypt(&ctx, split.data(), 32);
    utl_aes_ctr_crypt(&ctx, split.data() + 32, 32);
    EXPECT_EQ(split, opensslAes("ctr", 128, key, iv, data, true));
    EXPECT_EQ(utl_aes_cbc_encrypt_inplace(&ctx, split.data(), 17), -1);

    // The counter runs over all 128 bits.
    const Bytes top(16, 0xff);
    ctx = byteContext(key, top, 128);
    split = data;
    utl_aes_ctr_crypt(&ctx, split.data(), 48);
    EXPECT_EQ(Bytes(split.begin(), split.begin() + 48), opensslAes("ctr", 128, key, top, Bytes(data.begin(), data.begin() + 48), true));

    utl_aes_set_iv(&ctx, iv.data());
    EXPECT_EQ(Bytes(ctx.iv, ctx.iv + 16), iv);
}

TEST(Aes, PaddedCbcLengthsAndRoom) {
    const Bytes key = randomBytes(16, 11), iv = randomBytes(16, 12);
    struct Row {
        size_t len;
        uint32_t room;
        int result;
        uint32_t written;
        uint8_t lastByte;
    };
    const Row rows[] = {
        {16, 32, 0, 32, 16}, {15, 16, 0, 16, 1}, {1, 16, 0, 16, 15}, {31, 32, 0, 32, 1},
        {16, 31, -1, 31, 0}, {15, 15, -1, 15, 0},
    };
    for (const Row& row : rows) {
        utl_aes_ctx ctx = byteContext(key, iv, 128);
        const Bytes data = randomBytes(row.len, row.len);
        Bytes out(64, 0xee);
        uint32_t outLen = row.room;
        ::testing::internal::CaptureStdout();
        int rc = utl_aes_cbc_encrypt(&ctx, data.data(), static_cast<uint32_t>(data.size()), out.data(), &outLen);
        std::string said = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(rc, row.result) << row.len << "/" << row.room;
        EXPECT_EQ(outLen, row.written);
        if (rc == 0) {
            EXPECT_EQ(said, "");
            Bytes plain = opensslAes("cbc", 128, key, iv, Bytes(out.begin(), out.begin() + outLen), false);
            EXPECT_EQ(plain.back(), row.lastByte);
            for (size_t i = row.len; i < plain.size(); ++i) EXPECT_EQ(plain[i], row.lastByte);
        } else {
            EXPECT_EQ(said, "out buf is too small\n");
            EXPECT_EQ(out[0], 0xee);  // nothing written
        }
    }
}

TEST(Aes, PaddedCbcCallsContinueTheChain) {
    const Bytes key = randomBytes(16, 21), iv = randomBytes(16, 22);
    const Bytes first = randomBytes(20, 23), second = randomBytes(9, 24);
    utl_aes_ctx ctx = byteContext(key, iv, 128);
    Bytes a(32), b(16);
    uint32_t aLen = 32, bLen = 16;
    ASSERT_EQ(utl_aes_cbc_encrypt(&ctx, first.data(), 20, a.data(), &aLen), 0);
    EXPECT_EQ(Bytes(ctx.iv, ctx.iv + 16), Bytes(a.end() - 16, a.end()));
    ASSERT_EQ(utl_aes_cbc_encrypt(&ctx, second.data(), 9, b.data(), &bLen), 0);
    EXPECT_EQ(b, opensslAes("cbc", 128, key, Bytes(a.end() - 16, a.end()), second, true, true));
}

TEST(Aes, PaddedCbcRefusalsAndTheirMessages) {
    const Bytes key = randomBytes(16, 31), iv = randomBytes(16, 32);
    utl_aes_ctx ctx = byteContext(key, iv, 128);
    uint8_t in[32] = {1}, out[64];
    uint32_t room = sizeof out;
    struct Row {
        const char* name;
        int (*call)(utl_aes_ctx*, const uint8_t*, uint32_t, uint8_t*, uint32_t*);
        utl_aes_ctx* ctx;
        const uint8_t* in;
        uint32_t len;
        uint8_t* out;
        uint32_t* outLen;
        const char* said;
    };
    const Row rows[] = {
        {"enc ctx", utl_aes_cbc_encrypt, nullptr, in, 16, out, &room, "ctx is null\n"},
        {"enc in", utl_aes_cbc_encrypt, &ctx, nullptr, 16, out, &room, "input is null\n"},
        {"enc len", utl_aes_cbc_encrypt, &ctx, in, 0, out, &room, "input is null\n"},
        {"enc out", utl_aes_cbc_encrypt, &ctx, in, 16, nullptr, &room, "output is null\n"},
        {"enc outlen", utl_aes_cbc_encrypt, &ctx, in, 16, out, nullptr, "output is null\n"},
        {"dec ctx", utl_aes_cbc_decrypt, nullptr, in, 16, out, &room, "ctx is null\n"},
        {"dec len", utl_aes_cbc_decrypt, &ctx, in, 0, out, &room, "input is null\n"},
        {"dec odd", utl_aes_cbc_decrypt, &ctx, in, 15, out, &room, "input len should be mutiples of 16 bytes\n"},
        {"dec out", utl_aes_cbc_decrypt, &ctx, in, 16, nullptr, &room, "output is null\n"},
    };
    for (const Row& row : rows) {
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(row.call(row.ctx, row.in, row.len, row.out, row.outLen), -1) << row.name;
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), row.said) << row.name;
    }
    uint32_t small = 16;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(utl_aes_cbc_decrypt(&ctx, in, 32, out, &small), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "out buf is too small\n");

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(utl_aes_init(nullptr, key.data(), iv.data(), 0), -1);
    EXPECT_EQ(utl_aes_init(&ctx, nullptr, iv.data(), 0), -1);
    EXPECT_EQ(utl_aes_init(&ctx, key.data(), nullptr, 0), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "ctx is null\nkey is null\niv is null\n");
}

TEST(Aes, MismatchedPaddingFailsAndNeverReportsMoreThanTheInput) {
    const Bytes key = randomBytes(16, 41), iv = randomBytes(16, 42);
    struct Row {
        uint8_t last;
        int result;
        uint32_t written;
    };
    // Random bytes before the count: a count of 16 over them is no padding.
    const Row rows[] = {{0, -1, 0}, {17, -1, 0}, {0xff, -1, 0}, {16, -1, 0}, {1, 0, 31}};
    for (const Row& row : rows) {
        Bytes plain = randomBytes(32, row.last);
        plain.back() = row.last;
        const Bytes cipher = opensslAes("cbc", 128, key, iv, plain, true);
        utl_aes_ctx ctx = byteContext(key, iv, 128);
        Bytes out(32);
        uint32_t outLen = 32;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(utl_aes_cbc_decrypt(&ctx, cipher.data(), 32, out.data(), &outLen), row.result) << int(row.last);
        ::testing::internal::GetCapturedStdout();
        if (row.result == 0) {
            EXPECT_EQ(outLen, row.written);
        }
        EXPECT_LE(outLen, 32u);
    }
}

// The verdicts every CBC decryptor of the tree agrees on.
TEST(Aes, PaddingVerdictsOfTheSharedTable) {
    const Bytes key = randomBytes(16, 43), iv = randomBytes(16, 44);
    for (const auto& c : ostrel::pkcs7test::paddingCases()) {
        Bytes plain = randomBytes(16, 45);
        plain.insert(plain.end(), c.lastBlock.begin(), c.lastBlock.end());
        const Bytes cipher = opensslAes("cbc", 128, key, iv, plain, true);
        utl_aes_ctx ctx = byteContext(key, iv, 128);
        Bytes out(32);
        uint32_t outLen = 32;
        ::testing::internal::CaptureStdout();
        const int rc = utl_aes_cbc_decrypt(&ctx, cipher.data(), 32, out.data(), &outLen);
        const std::string printed = ::testing::internal::GetCapturedStdout();
        if (c.padding == 0) {
            EXPECT_EQ(rc, -1) << c.name;
            EXPECT_EQ(printed, "padding is invalid\n") << c.name;
        } else {
            ASSERT_EQ(rc, 0) << c.name;
            EXPECT_EQ(outLen, 32 - c.padding) << c.name;
            EXPECT_EQ(Bytes(out.begin(), out.begin() + outLen), Bytes(plain.begin(), plain.begin() + outLen))
                << c.name;
        }
    }
}

TEST(Aes, KeyTypeOutsideTheTableIsTakenAs128) {
    const Bytes key = randomBytes(32, 51), iv = randomBytes(16, 52);
    utl_aes_ctx a, b;
    utl_aes_init(&a, key.data(), iv.data(), 7);
    utl_aes_init(&b, key.data(), iv.data(), UTL_AES_KEY_128);
    EXPECT_EQ(a.nk, 4u);
    EXPECT_EQ(a.nr, 10u);
    EXPECT_EQ(std::memcmp(a.round_key, b.round_key, 176), 0);
}

TEST(Aes, WordModuleCbcEdgesAndUntouchedIv) {
    const Bytes key = randomBytes(16, 61), iv = randomBytes(16, 62), data = randomBytes(48, 63);
    auto w = schedule(key, 128);
    Bytes out(64, 0x5a);
    EXPECT_EQ(aes_encrypt_cbc(data.data(), 0, out.data(), w.data(), 128, iv.data()), 1);
    EXPECT_EQ(aes_encrypt_cbc(data.data(), 17, out.data(), w.data(), 128, iv.data()), 0);
    EXPECT_EQ(aes_decrypt_cbc(data.data(), 17, out.data(), w.data(), 128, iv.data()), 0);
    EXPECT_EQ(out, Bytes(64, 0x5a));  // nothing written

    const Bytes ivCopy = iv;
    Bytes first(48), second(48);
    aes_encrypt_cbc(data.data(), 48, first.data(), w.data(), 128, iv.data());
    aes_encrypt_cbc(data.data(), 48, second.data(), w.data(), 128, iv.data());
    EXPECT_EQ(iv, ivCopy);
    EXPECT_EQ(first, second);  // each call starts from the IV afresh

    // CBC-MAC is the last CBC block.
    uint8_t mac[16];
    EXPECT_EQ(aes_cbc_mac(data.data(), 48, mac, w.data(), 128, iv.data()), 1);
    EXPECT_EQ(Bytes(mac, mac + 16), Bytes(first.end() - 16, first.end()));
    EXPECT_EQ(aes_cbc_mac(data.data(), 40, mac, w.data(), 128, iv.data()), 0);

    // An unsupported key size leaves the schedule alone.
    std::vector<uint32_t> untouched(AES_SCHEDULE_WORDS, 0xdeadbeef);
    aes_key_setup(key.data(), untouched.data(), 100);
    EXPECT_EQ(untouched, std::vector<uint32_t>(AES_SCHEDULE_WORDS, 0xdeadbeef));

    // CTR in place and with a counter that wraps all 128 bits; the counter stays.
    const Bytes top(16, 0xff);
    Bytes inPlace = data;
    aes_crypt_ctr(inPlace.data(), inPlace.size(), inPlace.data(), w.data(), 128, top.data());
    EXPECT_EQ(inPlace, opensslAes("ctr", 128, key, top, data, true));
    EXPECT_EQ(top, Bytes(16, 0xff));
}
