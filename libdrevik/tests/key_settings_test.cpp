// The two keys come from the settings: a generated key takes effect at once,
// a key of the wrong length is refused by name without showing its value.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "drevik/drevik.h"
#include "log_capture.h"
#include "mirv_common.h"
#include "openssl_oracle.h"
#include "ostrel/settings.h"
#include "system/platform_system.h"
#include "test_keys.h"
#include "utility/base64.h"
#include "utility/packet_aes.h"
#include "utl_base64.h"
#include "utl_log.h"

using drevik_test::Bytes;
using drevik_test::LogCapture;
using drevik_test::opensslAes;

namespace {

Bytes allocDecode(const char* text) {
    size_t len = 0;
    uint8_t* p = utl_base64_decode(text, &len);
    Bytes out(p, p + len);
    std::free(p);
    return out;
}

Bytes lineDecode(const char* text) {
    Bytes out(b64_decode(text, nullptr, std::strlen(text)));
    out.resize(b64_decode(text, out.data(), std::strlen(text)));
    return out;
}

}  // namespace

TEST(KeySettings, CiphertextsUnderAGeneratedKeyDecryptWithOpenSsl) {
    for (int round = 0; round < 2; ++round) {  // a second key replaces the first at once
        drevik_test::GeneratedKeys keys;
        const Bytes packetKey(keys.packetKey().begin(), keys.packetKey().end());
        const Bytes passwordKey(keys.passwordKey().begin(), keys.passwordKey().begin() + 16);

        uint8_t key[32];
        ASSERT_EQ(mirv_get_packet_key(key), 0);
        EXPECT_EQ(Bytes(key, key + 16), packetKey);
        ASSERT_EQ(mirv_get_password_key(key), 0);
        EXPECT_EQ(Bytes(key, key + 32), Bytes(keys.passwordKey().begin(), keys.passwordKey().end()));

        char keyText[32] = {0};
        packet_aes_ctx* ctx = getencrypt_key(keyText);
        ASSERT_NE(ctx, nullptr);
        const Bytes message = drevik_test::randomBytes(64, round);
        uint32_t len = 0;
        uint8_t* cipher = packet_aes_encrypt(ctx, message.data(), 64, &len);
        ASSERT_NE(cipher, nullptr);
        EXPECT_EQ(opensslAes("cbc", 128, packetKey, lineDecode(keyText), Bytes(cipher, cipher + len), false),
                  message);
        ssystem_free(cipher);
        packet_aes_free(ctx);

        char text[89] = {0}, iv[25] = {0};
        ASSERT_EQ(mirv_encrypt_password("camera-pw", text, iv), 100);
        const Bytes plain = opensslAes("cbc", 128, passwordKey, allocDecode(iv), allocDecode(text), false, true);
        EXPECT_EQ(std::string(plain.begin(), plain.end()), std::string("camera-pw", 10));
    }
}

TEST(KeySettings, WrongLengthIsRefusedByNameOnly) {
    drevik_test::GeneratedKeys keys;
    const std::string shortKey = "00112233445566778899aabbccddee";  // 15 bytes
    keys.rewrite("drevik_packet_key = " + shortKey + "\ndrevik_password_key = " + shortKey + "\n");
    utl_log_set_callback(LogCapture::utilitySink);
    LogCapture::take();

    char keyText[32] = {0};
    EXPECT_EQ(getencrypt_key(keyText), nullptr);
    uint8_t iv[16] = {0};
    EXPECT_EQ(packet_aes_create(iv), nullptr);
    char text[89] = {0}, ivText[25] = {0};
    EXPECT_EQ(mirv_encrypt_password("pw", text, ivText), 255);
    char out[32];
    EXPECT_EQ(mirv_decrypt_password("AAAAAAAAAAAAAAAAAAAAAA==", out, "AAAAAAAAAAAAAAAAAAAAAA=="), 111);

    auto lines = LogCapture::take();
    utl_log_set_callback(nullptr);
    EXPECT_TRUE(LogCapture::contains(lines, "setting drevik_packet_key must hold 16 bytes"));
    EXPECT_TRUE(LogCapture::contains(lines, "setting drevik_password_key must hold 32 bytes"));
    EXPECT_FALSE(LogCapture::contains(lines, shortKey.substr(0, 8)));
}

TEST(KeySettings, BuiltInDefaultsHaveTheRightLengths) {
    unsetenv("OSTREL_SETTINGS_FILE");
    ostrel::settings::reloadGlobal();
    uint8_t key[32];
    EXPECT_EQ(mirv_get_packet_key(key), 0);
    EXPECT_EQ(mirv_get_password_key(key), 0);
    EXPECT_EQ(ostrel::settings::bytes("drevik_packet_key").size(), 16u);
    EXPECT_EQ(ostrel::settings::bytes("drevik_password_key").size(), 32u);
    EXPECT_EQ(mirv_get_packet_key(nullptr), -1);
}
