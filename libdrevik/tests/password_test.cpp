// Device password protection: the two exports and the AES-CBC helpers of the
// common module, checked against OpenSSL under a password key drawn per test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "drevik/drevik.h"
#include "log_capture.h"
#include "mirv_common.h"
#include "openssl_oracle.h"
#include "test_keys.h"
#include "utl_base64.h"
#include "utl_log.h"

using drevik_test::Bytes;
using drevik_test::LogCapture;
using drevik_test::opensslAes;
using drevik_test::randomBytes;

namespace {

class Password : public ::testing::Test {
protected:
    void SetUp() override {
        utl_log_set_callback(LogCapture::utilitySink);
        LogCapture::take();
    }
    void TearDown() override { utl_log_set_callback(nullptr); }

    Bytes passwordKey(size_t n) const { return Bytes(keys_.passwordKey().begin(), keys_.passwordKey().begin() + n); }

    drevik_test::GeneratedKeys keys_;
};

Bytes decode(const char* text) {
    size_t len = 0;
    uint8_t* p = utl_base64_decode(text, &len);
    Bytes out = p ? Bytes(p, p + len) : Bytes();
    std::free(p);
    return out;
}

std::string encode(const Bytes& data) {
    char* t = utl_base64_encode(data.data(), data.size());
    std::string out = t;
    std::free(t);
    return out;
}

}  // namespace

TEST_F(Password, CiphertextLengthsAndRoundTrips) {
    struct Row {
        size_t chars;
        int result;
        size_t textLen;
        int decryptResult;
    };
    const Row rows[] = {
        {1, 100, 24, 100},  {14, 100, 24, 100}, {15, 100, 44, 100}, {30, 100, 44, 100},
        {31, 100, 64, 255}, {46, 100, 64, 255}, {47, 100, 88, 255}, {62, 100, 88, 255},
        {63, 255, 0, 0},    {500, 255, 0, 0},
    };
    for (const Row& row : rows) {
        std::string password;
        for (size_t i = 0; i < row.chars; ++i) password.push_back(static_cast<char>('!' + i % 90));
        char cipher[MIRV_PASSWORD_CIPHER_TEXT_SIZE] = {0};
        char iv[MIRV_PASSWORD_IV_TEXT_SIZE] = {0};
        ASSERT_EQ(mirv_encrypt_password(password.c_str(), cipher, iv), row.result) << row.chars;
        if (row.result != 100) continue;
        EXPECT_EQ(std::strlen(cipher), row.textLen) << row.chars;
        EXPECT_EQ(std::strlen(iv), 24u);

        // AES-128-CBC under the password key's first 16 bytes, PKCS#7, with the NUL.
        Bytes plain = opensslAes("cbc", 128, passwordKey(16), decode(iv), decode(cipher), false, true);
        Bytes expect(password.begin(), password.end());
        expect.push_back(0);
        EXPECT_EQ(plain, expect) << row.chars;

        char back[MIRV_PASSWORD_PLAIN_SIZE];
        std::memset(back, 0x55, sizeof back);
        EXPECT_EQ(mirv_decrypt_password(cipher, back, iv), row.decryptResult) << row.chars;
        if (row.decryptResult == 100) {
            EXPECT_STREQ(back, password.c_str());
        }
        else EXPECT_EQ(back[0], 0x55);  // nothing written on failure
    }
}

TEST_F(Password, FreshIvForEveryPassword) {
    char c1[89] = {0}, c2[89] = {0}, iv1[25] = {0}, iv2[25] = {0};
    ASSERT_EQ(mirv_encrypt_password("same", c1, iv1), 100);
    ASSERT_EQ(mirv_encrypt_password("same", c2, iv2), 100);
    EXPECT_STRNE(iv1, iv2);
    EXPECT_STRNE(c1, c2);
}

TEST_F(Password, ArgumentAndIvRefusals) {
    char cipher[89] = {0}, iv[25] = {0}, out[32] = {0};
    ASSERT_EQ(mirv_encrypt_password("secret", cipher, iv), 100);
    EXPECT_EQ(mirv_encrypt_password(nullptr, cipher, iv), 111);
    EXPECT_EQ(mirv_encrypt_password("", cipher, iv), 111);
    EXPECT_EQ(mirv_encrypt_password("x", nullptr, iv), 111);
    EXPECT_EQ(mirv_encrypt_password("x", cipher, nullptr), 111);
    EXPECT_EQ(mirv_decrypt_password(nullptr, out, iv), 111);
    EXPECT_EQ(mirv_decrypt_password("", out, iv), 111);
    EXPECT_EQ(mirv_decrypt_password(cipher, nullptr, iv), 111);
    EXPECT_EQ(mirv_decrypt_password(cipher, out, nullptr), 111);
    EXPECT_EQ(mirv_decrypt_password(cipher, out, ""), 111);
    for (size_t ivLen : {12u, 15u, 17u, 1u}) {
        EXPECT_EQ(mirv_decrypt_password(cipher, out, encode(randomBytes(ivLen, ivLen)).c_str()), 112) << ivLen;
    }
    EXPECT_EQ(mirv_decrypt_password(cipher, out, "abc"), 112);  // no Base64
    // Ciphertext of 20 bytes: not a multiple of 16.
    EXPECT_EQ(mirv_decrypt_password(encode(randomBytes(20, 1)).c_str(), out, iv), 109);
    // A ciphertext text that is not Base64 (here too short for one group).
    EXPECT_EQ(mirv_decrypt_password("ab", out, iv), 255);
    EXPECT_EQ(mirv_decrypt_password("Zm9v*mFy", out, iv), 255);
    // Nothing of the password or the key reaches the log.
    for (const auto& line : LogCapture::take()) EXPECT_EQ(line.text.find("secret"), std::string::npos);
}

TEST_F(Password, DecryptedTextIsAlwaysTerminated) {
    // 31 characters without a NUL, padded by one byte: a valid ciphertext
    // whose plaintext holds no terminator of its own.
    const Bytes iv = randomBytes(16, 3);
    Bytes plain(31, 'z');
    const Bytes cipher = opensslAes("cbc", 128, passwordKey(16), iv, plain, true, true);
    ASSERT_EQ(cipher.size(), 32u);
    char out[MIRV_PASSWORD_PLAIN_SIZE];
    std::memset(out, 'x', sizeof out);
    ASSERT_EQ(mirv_decrypt_password(encode(cipher).c_str(), out, encode(iv).c_str()), 100);
    EXPECT_EQ(out[31], '\0');
    EXPECT_EQ(std::string(out), std::string(31, 'z'));

    // Padding that does not match is a cipher failure, never a longer text.
    Bytes badPad(32, 'y');
    badPad.back() = 0;
    const Bytes raw = opensslAes("cbc", 128, passwordKey(16), iv, badPad, true);
    EXPECT_EQ(mirv_decrypt_password(encode(raw).c_str(), out, encode(iv).c_str()), 255);
}

TEST_F(Password, AesCbcHelpersCodesAndLines) {
    const Bytes iv = randomBytes(16, 1), data = randomBytes(20, 2);
    uint8_t out[64];
    uint32_t room = sizeof out;
    struct Row {
        const char* name;
        const uint8_t* iv;
        const uint8_t* in;
        uint32_t len;
        uint8_t* out;
        uint32_t* outLen;
        int encrypt;
        int decrypt;
        const char* line;
    };
    const Row rows[] = {
        {"iv", nullptr, data.data(), 16, out, &room, 111, 111, "iv is null"},
        {"input", iv.data(), nullptr, 16, out, &room, 111, 111, "input is null"},
        {"length 0", iv.data(), data.data(), 0, out, &room, 111, 111, "input is null"},
        {"output", iv.data(), data.data(), 16, nullptr, &room, 111, 111, "output is null"},
        {"output length", iv.data(), data.data(), 16, out, nullptr, 111, 111, "output is null"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(mirv_aes_cbc_encrypt_data(0, nullptr, row.iv, row.in, row.len, row.out, row.outLen), row.encrypt)
            << row.name;
        EXPECT_EQ(mirv_aes_cbc_decrypt_data(0, nullptr, row.iv, row.in, row.len, row.out, row.outLen), row.decrypt)
            << row.name;
        auto lines = LogCapture::take();
        ASSERT_EQ(lines.size(), 2u) << row.name;
        EXPECT_EQ(lines[0].level, 1u);
        EXPECT_NE(lines[0].text.find("[MIRV_COM]"), std::string::npos);
        EXPECT_NE(lines[0].text.find(row.line), std::string::npos) << row.name;
    }
    EXPECT_EQ(mirv_aes_cbc_decrypt_data(0, nullptr, iv.data(), data.data(), 20, out, &room), 109);
    EXPECT_TRUE(LogCapture::contains(LogCapture::take(), "input len should be mutiples of 16 bytes"));

    // Too little room is the cipher's refusal: 255.
    uint32_t small = 16;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(mirv_aes_cbc_encrypt_data(0, nullptr, iv.data(), data.data(), 20, out, &small), 255);
    ::testing::internal::GetCapturedStdout();

    // An explicit key of each size, against OpenSSL.
    for (int type : {0, 1, 2}) {
        const int bits = 128 + 64 * type;
        const Bytes key = randomBytes(32, 10 + type);
        uint32_t len = sizeof out;
        ASSERT_EQ(mirv_aes_cbc_encrypt_data(type, key.data(), iv.data(), data.data(), 20, out, &len), 100);
        EXPECT_EQ(Bytes(out, out + len),
                  opensslAes("cbc", bits, Bytes(key.begin(), key.begin() + bits / 8), iv, data, true, true));
        // A null key takes the matching part of the password key.
        len = sizeof out;
        ASSERT_EQ(mirv_aes_cbc_encrypt_data(type, nullptr, iv.data(), data.data(), 20, out, &len), 100);
        EXPECT_EQ(Bytes(out, out + len), opensslAes("cbc", bits, passwordKey(bits / 8), iv, data, true, true));
        uint8_t back[64];
        uint32_t backLen = sizeof back;
        ASSERT_EQ(mirv_aes_cbc_decrypt_data(type, nullptr, iv.data(), out, len, back, &backLen), 100);
        EXPECT_EQ(Bytes(back, back + backLen), data);
    }
}
