// CCM of the word-oriented module: SP 800-38C examples, OpenSSL, limits and
// the authentication check.
#include <gtest/gtest.h>

#include "openssl_oracle.h"
#include "test_keys.h"
#include "utility/aes.h"

using drevik_test::Bytes;
using drevik_test::randomBytes;

namespace {

Bytes fromHex(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

Bytes counting(uint8_t from, size_t n) {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(from + i);
    return out;
}

struct Key {
    explicit Key(const Bytes& k) : bits(static_cast<int>(k.size() * 8)), w(AES_SCHEDULE_WORDS) {
        aes_key_setup(k.data(), w.data(), bits);
    }
    int bits;
    std::vector<uint32_t> w;
};

Bytes encrypt(const Key& key, const Bytes& nonce, const Bytes& assoc, const Bytes& payload, uint32_t tag,
              int* result = nullptr) {
    Bytes out(payload.size() + 16);
    uint32_t outLen = 0;
    int rc = aes_encrypt_ccm(payload.data(), static_cast<uint32_t>(payload.size()), assoc.data(),
                             static_cast<uint32_t>(assoc.size()), nonce.data(), static_cast<uint32_t>(nonce.size()),
                             tag, out.data(), &outLen, key.w.data(), key.bits);
    if (result) *result = rc;
    out.resize(rc ? outLen : 0);
    return out;
}

}  // namespace

TEST(Ccm, Sp80038cExamples) {
    const Key key(counting(0x40, 16));
    struct Row {
        size_t nonceLen, assocLen, payloadLen;
        uint32_t tag;
        const char* cipher;
    };
    const Row rows[] = {
        {7, 8, 4, 4, "7162015b4dac255d"},
        {8, 16, 16, 6, "d2a1f0e051ea5f62081a7792073d593d1fc64fbfaccd"},
        {12, 20, 24, 8, "e3b201a9f5b71a7a9b1ceaeccd97e70b6176aad9a4428aa5484392fbc1b09951"},
    };
    for (const Row& row : rows) {
        const Bytes nonce = counting(0x10, row.nonceLen), assoc = counting(0x00, row.assocLen),
                    payload = counting(0x20, row.payloadLen);
        EXPECT_EQ(encrypt(key, nonce, assoc, payload, row.tag), fromHex(row.cipher)) << row.nonceLen;
    }
}

// RFC 3610, packet vector #1: 8 bytes of associated data, 23 of payload, an
// 8-byte tag; decrypted back with the tag checked.
TEST(Ccm, Rfc3610PacketVectorOne) {
    const Key key(counting(0xC0, 16));
    const Bytes nonce = fromHex("00000003020100a0a1a2a3a4a5");
    const Bytes assoc = counting(0x00, 8);
    const Bytes payload = counting(0x08, 23);
    const Bytes expect = fromHex("588c979a61c663d2f066d0c2c0f989806d5f6b61dac38417e8d12cfdf926e0");
    const Bytes sealed = encrypt(key, nonce, assoc, payload, 8);
    EXPECT_EQ(sealed, expect);
    Bytes plain(payload.size());
    uint32_t plainLen = 0;
    int auth = -1;
    ASSERT_EQ(aes_decrypt_ccm(expect.data(), static_cast<uint32_t>(expect.size()), assoc.data(), 8, nonce.data(), 13, 8,
                              plain.data(), &plainLen, &auth, key.w.data(), 128),
              1);
    EXPECT_EQ(auth, 1);
    EXPECT_EQ(plain, payload);
}

TEST(Ccm, MatchesOpenSslAcrossTagAndNonceLengths) {
    uint64_t seed = 100;
    for (int bits : {128, 192, 256}) {
        const Bytes keyBytes = randomBytes(bits / 8, seed++);
        const Key key(keyBytes);
        for (uint32_t tag = 4; tag <= 16; tag += 2) {
            for (size_t nonceLen = 7; nonceLen <= 13; ++nonceLen) {
                const Bytes nonce = randomBytes(nonceLen, seed++);
                const Bytes assoc = randomBytes(seed % 70, seed);
                const Bytes payload = randomBytes(1 + seed % 300, seed + 1);
                ++seed;
                const Bytes expect = drevik_test::opensslCcmEncrypt(bits, keyBytes, nonce, assoc, payload, tag);
                const Bytes got = encrypt(key, nonce, assoc, payload, tag);
                ASSERT_EQ(got, expect) << bits << " tag " << tag << " nonce " << nonceLen;

                Bytes plain(payload.size());
                uint32_t plainLen = 0;
                int auth = -1;
                EXPECT_EQ(aes_decrypt_ccm(got.data(), static_cast<uint32_t>(got.size()), assoc.data(),
                                          static_cast<uint32_t>(assoc.size()), nonce.data(),
                                          static_cast<uint32_t>(nonce.size()), tag, plain.data(), &plainLen, &auth,
                                          key.w.data(), bits),
                          1);
                EXPECT_EQ(auth, 1);
                EXPECT_EQ(plainLen, payload.size());
                EXPECT_EQ(plain, payload);
            }
        }
    }
}

TEST(Ccm, LargestAssociatedDataMatchesOpenSsl) {
    const Bytes keyBytes = randomBytes(16, 1);
    const Key key(keyBytes);
    const Bytes nonce = randomBytes(13, 2), assoc = randomBytes(32768, 3), payload = randomBytes(1000, 4);
    EXPECT_EQ(encrypt(key, nonce, assoc, payload, 16),
              drevik_test::opensslCcmEncrypt(128, keyBytes, nonce, assoc, payload, 16));
}

TEST(Ccm, LimitsAreRefused) {
    const Key key(randomBytes(16, 5));
    struct Row {
        const char* name;
        size_t nonceLen, assocLen, payloadLen;
        uint32_t tag;
    };
    const Row rows[] = {
        {"5-byte tag", 7, 0, 16, 5},         {"2-byte tag", 7, 0, 16, 2},
        {"18-byte tag", 7, 0, 16, 18},       {"6-byte nonce", 6, 0, 16, 8},
        {"14-byte nonce", 14, 0, 16, 8},     {"32769 bytes of associated data", 13, 32769, 16, 8},
        {"65536-byte payload", 7, 0, 65536, 8},
    };
    for (const Row& row : rows) {
        int rc = -1;
        encrypt(key, randomBytes(row.nonceLen, 6), randomBytes(row.assocLen, 7), randomBytes(row.payloadLen, 8),
                row.tag, &rc);
        EXPECT_EQ(rc, 0) << row.name;
    }
    int rc = -1;
    encrypt(key, randomBytes(7, 6), {}, randomBytes(65535, 8), 16, &rc);
    EXPECT_EQ(rc, 1);
}

TEST(Ccm, ChangedTagOrCiphertextZeroesThePlaintext) {
    const Key key(randomBytes(16, 9));
    const Bytes nonce = randomBytes(11, 10), assoc = randomBytes(30, 11), payload = randomBytes(77, 12);
    const Bytes good = encrypt(key, nonce, assoc, payload, 8);
    for (size_t flip : {good.size() - 1, good.size() - 8, size_t{0}, size_t{40}}) {
        Bytes bad = good;
        bad[flip] ^= 0x01;
        Bytes plain(payload.size(), 0x77);
        uint32_t plainLen = 0;
        int auth = -1;
        EXPECT_EQ(aes_decrypt_ccm(bad.data(), static_cast<uint32_t>(bad.size()), assoc.data(), 30, nonce.data(), 11,
                                  8, plain.data(), &plainLen, &auth, key.w.data(), 128),
                  1);
        EXPECT_EQ(auth, 0) << flip;
        EXPECT_EQ(plain, Bytes(payload.size(), 0)) << flip;
    }
    // Without a place for the result the tag is not checked.
    Bytes bad = good;
    bad.back() ^= 0x80;
    Bytes plain(payload.size());
    uint32_t plainLen = 0;
    EXPECT_EQ(aes_decrypt_ccm(bad.data(), static_cast<uint32_t>(bad.size()), assoc.data(), 30, nonce.data(), 11, 8,
                              plain.data(), &plainLen, nullptr, key.w.data(), 128),
              1);
    EXPECT_EQ(plain, payload);
    // An input no longer than the tag fails.
    int auth = -1;
    EXPECT_EQ(aes_decrypt_ccm(good.data(), 8, assoc.data(), 30, nonce.data(), 11, 8, plain.data(), &plainLen, &auth,
                              key.w.data(), 128),
              0);
}
