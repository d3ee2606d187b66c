// Packet encryption of a session, checked against OpenSSL under a packet key
// drawn for each test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "log_capture.h"
#include "openssl_oracle.h"
#include "system/platform_system.h"
#include "test_keys.h"
#include "utility/base64.h"
#include "utility/packet_aes.h"

using drevik_test::Bytes;
using drevik_test::LogCapture;
using drevik_test::opensslAes;
using drevik_test::randomBytes;

namespace {

class PacketAes : public ::testing::Test {
protected:
    void SetUp() override {
        iv_ = randomBytes(16, 77);
        ctx_ = packet_aes_create(iv_.data());
        ASSERT_NE(ctx_, nullptr);
    }
    void TearDown() override {
        ssystem_free_meminfo();  // the context came from the system allocator
        packet_aes_free(ctx_);
        ssystem_set_log_cb(nullptr);
    }

    Bytes key() const { return Bytes(keys_.packetKey().begin(), keys_.packetKey().end()); }

    Bytes encrypt(const Bytes& data) {
        uint32_t len = 0xffffffff;
        uint8_t* out = packet_aes_encrypt(ctx_, data.data(), static_cast<uint32_t>(data.size()), &len);
        EXPECT_NE(out, nullptr);
        Bytes result = out ? Bytes(out, out + len) : Bytes();
        ssystem_free(out);
        return result;
    }

    drevik_test::GeneratedKeys keys_;
    Bytes iv_;
    packet_aes_ctx* ctx_ = nullptr;
};

Bytes decodeText(const char* text) {
    Bytes out(b64_decode(text, nullptr, std::strlen(text)));
    out.resize(b64_decode(text, out.data(), std::strlen(text)));
    return out;
}

// Opens a pool for the library for the rest of a test (closed in TearDown).
void openPool(uint32_t size) {
    ssystem_meminfo info{};
    info.openmempool = 1;
    info.max_mem_size = size;
    ASSERT_EQ(ssystem_set_meminfo(&info), 0);
}

}  // namespace

TEST_F(PacketAes, ZeroPaddingToAMultipleOf16) {
    struct Row {
        size_t len;
        size_t out;
    };
    const Row rows[] = {{16, 16}, {17, 32}, {1, 16}, {128, 128}, {200, 208}};
    for (const Row& row : rows) {
        const Bytes data = randomBytes(row.len, row.len);
        const Bytes cipher = encrypt(data);
        ASSERT_EQ(cipher.size(), row.out) << row.len;
        Bytes padded = data;
        padded.resize(row.out, 0);
        EXPECT_EQ(cipher, opensslAes("cbc", 128, key(), iv_, padded, true)) << row.len;
    }
}

TEST_F(PacketAes, EmptyMessageNeedsTheSystemAllocator) {
    uint8_t byte = 0;
    uint32_t len = 99;
    uint8_t* out = packet_aes_encrypt(ctx_, &byte, 0, &len);
    EXPECT_NE(out, nullptr);
    EXPECT_EQ(len, 0u);
    ssystem_free(out);

    openPool(100000);
    ssystem_set_log_cb(LogCapture::serviceSink);
    LogCapture::take();
    EXPECT_EQ(packet_aes_encrypt(ctx_, &byte, 0, &len), nullptr);
    EXPECT_TRUE(LogCapture::contains(LogCapture::take(), "encrypt malloc err \n"));
}

TEST_F(PacketAes, OneContextEncryptsEveryMessageFromTheSameIv) {
    const Bytes data = randomBytes(40, 5);
    EXPECT_EQ(encrypt(data), encrypt(data));
    EXPECT_EQ(Bytes(ctx_->iv, ctx_->iv + 16), iv_);
}

TEST_F(PacketAes, GathersPiecesUpToTheTotal) {
    const Bytes first = randomBytes(10, 1), third = randomBytes(200, 3);
    const uint8_t* pieces[4] = {first.data(), nullptr, third.data(), nullptr};
    const int32_t lens[4] = {10, 0, 200, 0};
    uint32_t len = 0;
    uint8_t* out = packet_aes_encrypt_ext(ctx_, pieces, lens, 128, &len);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(len, 128u);
    Bytes plain = first;
    plain.insert(plain.end(), third.begin(), third.begin() + 118);
    EXPECT_EQ(Bytes(out, out + len), opensslAes("cbc", 128, key(), iv_, plain, true));
    ssystem_free(out);

    // Pieces with fewer bytes than the total leave zeros behind; a negative
    // length is skipped like an empty piece.
    const int32_t shortLens[4] = {10, 5, -3, 0};
    const uint8_t* shortPieces[4] = {first.data(), third.data(), third.data(), nullptr};
    out = packet_aes_encrypt_ext(ctx_, shortPieces, shortLens, 20, &len);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(len, 32u);
    plain = first;
    plain.insert(plain.end(), third.begin(), third.begin() + 5);
    plain.resize(32, 0);
    EXPECT_EQ(Bytes(out, out + len), opensslAes("cbc", 128, key(), iv_, plain, true));
    ssystem_free(out);

    EXPECT_EQ(packet_aes_encrypt_ext(nullptr, pieces, lens, 128, &len), nullptr);
    EXPECT_EQ(packet_aes_encrypt_ext(ctx_, nullptr, lens, 128, &len), nullptr);
}

TEST_F(PacketAes, DecryptKeepsThePadding) {
    const Bytes data = randomBytes(37, 9);
    const Bytes cipher = encrypt(data);
    uint32_t len = 0;
    uint8_t* plain = packet_aes_decrypt(ctx_, cipher.data(), static_cast<uint32_t>(cipher.size()), &len);
    ASSERT_NE(plain, nullptr);
    Bytes expect = data;
    expect.resize(48, 0);
    EXPECT_EQ(Bytes(plain, plain + len), expect);
    ssystem_free(plain);

    EXPECT_EQ(packet_aes_decrypt(ctx_, cipher.data(), 47, &len), nullptr);
    EXPECT_EQ(packet_aes_decrypt(nullptr, cipher.data(), 48, &len), nullptr);
    EXPECT_EQ(packet_aes_decrypt(ctx_, nullptr, 48, &len), nullptr);
    EXPECT_EQ(packet_aes_decrypt(ctx_, cipher.data(), 48, nullptr), nullptr);
    EXPECT_EQ(packet_aes_encrypt(ctx_, nullptr, 16, &len), nullptr);
    EXPECT_EQ(packet_aes_free(nullptr), -1);
}

TEST_F(PacketAes, KeyTextsCarryTheSessionIv) {
    char text[PACKET_AES_KEY_TEXT_LEN + 1] = {0};
    packet_aes_ctx* mine = getencrypt_key(text);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(std::strlen(text), 24u);
    EXPECT_EQ(decodeText(text), Bytes(mine->iv, mine->iv + 16));

    packet_aes_ctx* theirs = getdecrypt_key(text);
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(std::memcmp(mine, theirs, sizeof *mine), 0);
    packet_aes_free(mine);
    packet_aes_free(theirs);

    // A text that is not exactly 16 bytes of IV makes no context.
    const Bytes twelve = randomBytes(12, 1), fifteen = randomBytes(15, 2), seventeen = randomBytes(17, 3);
    for (const Bytes& iv : {twelve, fifteen, seventeen}) {
        std::string t(b64_encode(iv.data(), nullptr, iv.size(), 1), '\0');
        b64_encode(iv.data(), &t[0], iv.size(), 1);
        EXPECT_EQ(getdecrypt_key(t.c_str()), nullptr) << iv.size();
    }
    EXPECT_EQ(getdecrypt_key(""), nullptr);
    EXPECT_EQ(getdecrypt_key(nullptr), nullptr);
    EXPECT_EQ(getencrypt_key(nullptr), nullptr);
}

TEST_F(PacketAes, UserAndPasswordRoundTrip) {
    char iv[PACKET_AES_KEY_TEXT_LEN + 1] = {0};
    char user[128] = {0}, pass[128] = {0};
    ASSERT_EQ(getencrypt_user_pass(iv, "admin", "0123456789abcdef", user, pass, sizeof user), 0);
    EXPECT_EQ(std::strlen(iv), 24u);
    EXPECT_EQ(std::strlen(user), 24u);
    EXPECT_EQ(std::strlen(pass), 24u);  // 16 characters: one block, no padding

    // The texts are AES-128-CBC under the packet key and the IV text.
    Bytes userPlain = opensslAes("cbc", 128, key(), decodeText(iv), decodeText(user), false);
    EXPECT_EQ(userPlain, Bytes({'a', 'd', 'm', 'i', 'n', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    char outUser[64], outPass[64];
    std::memset(outUser, 0, sizeof outUser);
    std::memset(outPass, 0x7e, sizeof outPass);
    ASSERT_EQ(getdecrypt_user_pass(iv, user, pass, outUser, outPass, sizeof outUser), 0);
    EXPECT_STREQ(outUser, "admin");
    EXPECT_EQ(std::memcmp(outPass, "0123456789abcdef", 16), 0);
    EXPECT_EQ(outPass[16], 0x7e);  // no terminator of its own
}

TEST_F(PacketAes, UserAndPasswordRefusals) {
    char iv[32] = {0}, user[128] = {0}, pass[128] = {0};
    // 100 characters give 112 bytes and 152 text characters: beyond 127.
    const std::string longName(100, 'n');
    EXPECT_EQ(getencrypt_user_pass(iv, longName.c_str(), "pw", user, pass, sizeof user), -2);
    EXPECT_EQ(user[0], 0);
    EXPECT_EQ(pass[0], 0);
    // 80 characters give 80 bytes and 109 text characters: still fits.
    const std::string longest(80, 'n');
    ASSERT_EQ(getencrypt_user_pass(iv, longest.c_str(), "pw", user, pass, sizeof user), 0);
    EXPECT_EQ(std::strlen(user), 109u);

    char outUser[128] = {0}, outPass[128] = {0};
    // The 80-byte name does not fit a 64-byte output.
    EXPECT_EQ(getdecrypt_user_pass(iv, user, pass, outUser, outPass, 64), -2);
    EXPECT_EQ(outUser[0], 0);
    EXPECT_EQ(outPass[0], 0);
    EXPECT_EQ(getdecrypt_user_pass(iv, user, pass, outUser, outPass, 81), 0);
    EXPECT_EQ(std::string(outUser), longest);

    struct Row {
        const char* name;
        std::string iv, user, pass;
    };
    auto text = [](size_t n) {
        Bytes b = randomBytes(n, n);
        std::string t(b64_encode(b.data(), nullptr, n, 1), '\0');
        b64_encode(b.data(), &t[0], n, 1);
        return t;
    };
    const Row rows[] = {
        {"12-byte IV", text(12), text(16), text(16)},
        {"15-byte IV", text(15), text(16), text(16)},
        {"user not a multiple of 16", text(16), text(20), text(16)},
        {"password not a multiple of 16", text(16), text(16), text(31)},
        {"password above the working buffer", text(16), text(16), text(144)},
    };
    for (const Row& row : rows) {
        std::memset(outUser, 0, sizeof outUser);
        std::memset(outPass, 0, sizeof outPass);
        EXPECT_EQ(getdecrypt_user_pass(row.iv.c_str(), row.user.c_str(), row.pass.c_str(), outUser, outPass,
                                       sizeof outUser),
                  -2)
            << row.name;
        EXPECT_EQ(outUser[0], 0) << row.name;
    }
    EXPECT_EQ(getdecrypt_user_pass(text(16).c_str(), nullptr, text(16).c_str(), outUser, outPass, 64), -2);
}

TEST_F(PacketAes, ExhaustedPoolFailsCleanly) {
    openPool(400);
    ssystem_set_log_cb(LogCapture::serviceSink);
    LogCapture::take();
    packet_aes_ctx* ctx = packet_aes_create(iv_.data());  // 256 bytes: a 300-byte chunk
    ASSERT_NE(ctx, nullptr);
    ssystem_meminfo_stat before{};
    ssystem_get_meminfo(&before);
    // 17 bytes: the 32-byte copy fits, the output does not.
    const Bytes data = randomBytes(17, 1);
    uint32_t len = 0;
    EXPECT_EQ(packet_aes_encrypt(ctx, data.data(), 17, &len), nullptr);
    EXPECT_TRUE(LogCapture::contains(LogCapture::take(), "encrypt malloc err \n"));
    ssystem_meminfo_stat after{};
    ssystem_get_meminfo(&after);
    EXPECT_EQ(after.used_mem_size, before.used_mem_size);  // the copy went back
    EXPECT_EQ(packet_aes_decrypt(ctx, data.data(), 64, &len), nullptr);
    EXPECT_TRUE(LogCapture::contains(LogCapture::take(), "decrypt malloc err \n"));
    packet_aes_free(ctx);
    EXPECT_EQ(getencrypt_user_pass(nullptr, "a", "b", nullptr, nullptr, 0), -2);
}

// The zero-padded plain copy (a login's password in it) leaves no trace in
// the pool: the next allocation of its chunk finds no byte of the secret.
TEST_F(PacketAes, PlainCopiesAreWipedBeforeTheirMemoryGoesBack) {
    const std::string secret = "Secret-Pass-42-long";  // 19 bytes: a 32-byte copy
    const auto* bytes = reinterpret_cast<const uint8_t*>(secret.data());
    const uint8_t* pieces[PACKET_AES_EXT_PIECES] = {bytes, bytes + 10};
    const int32_t lens[PACKET_AES_EXT_PIECES] = {10, 9};
    for (int gathered = 0; gathered < 2; ++gathered) {
        openPool(400);
        packet_aes_ctx* ctx = packet_aes_create(iv_.data());  // a 300-byte chunk
        ASSERT_NE(ctx, nullptr);
        // The copy fits the pool, the output does not: the copy is taken and
        // given back, and its chunk is the one free chunk of that size.
        uint32_t len = 0;
        if (gathered)
            EXPECT_EQ(packet_aes_encrypt_ext(ctx, pieces, lens, 19, &len), nullptr);
        else
            EXPECT_EQ(packet_aes_encrypt(ctx, bytes, 19, &len), nullptr);
        auto* again = static_cast<uint8_t*>(ssystem_malloc(32));
        ASSERT_NE(again, nullptr);
        const std::string seen(reinterpret_cast<char*>(again), 32);
        EXPECT_EQ(seen.find(secret.substr(4, 8)), std::string::npos) << (gathered ? "gathered" : "single");
        EXPECT_EQ(seen.find(secret.substr(12)), std::string::npos) << (gathered ? "gathered" : "single");
        ssystem_free(again);
        packet_aes_free(ctx);
        ssystem_free_meminfo();
    }
}

