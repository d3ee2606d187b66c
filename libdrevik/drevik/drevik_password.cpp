// The exported password helpers over the common module's AES-CBC helpers.
#include <cstdlib>
#include <cstring>

#include "drevik/drevik.h"
#include "mirv_common.h"
#include "utl_aes.h"
#include "utl_base64.h"
#include "utl_random.h"

namespace {

const size_t kIvLen = 16;
const uint32_t kCipherRoom = 64;

// Copies an allocated text with its terminator and releases it.
bool moveText(char* text, char* out) {
    if (!text) return false;
    std::memcpy(out, text, std::strlen(text) + 1);
    std::free(text);
    return true;
}

}  // namespace

extern "C" DREVIK_API int mirv_encrypt_password(const char* password, char* cipher_text, char* iv_text) {
    if (!password || password[0] == '\0' || !cipher_text || !iv_text) return MIRV_RET_INVALID_PARAM;

    uint8_t iv[kIvLen];
    if (utl_random_bytes(iv, sizeof iv) != 0) return MIRV_RET_CIPHER_FAILED;
    if (!moveText(utl_base64_encode(iv, sizeof iv), iv_text)) return MIRV_RET_CIPHER_FAILED;

    // The password travels with its terminating zero.
    const size_t len = std::strlen(password) + 1;
    if (len > kCipherRoom) return MIRV_RET_CIPHER_FAILED;
    uint8_t cipher[kCipherRoom];
    uint32_t cipherLen = sizeof cipher;
    if (mirv_aes_cbc_encrypt_data(UTL_AES_KEY_128, nullptr, iv, reinterpret_cast<const uint8_t*>(password),
                                  static_cast<uint32_t>(len), cipher, &cipherLen) != MIRV_COM_OK)
        return MIRV_RET_CIPHER_FAILED;
    if (!moveText(utl_base64_encode(cipher, cipherLen), cipher_text)) return MIRV_RET_CIPHER_FAILED;
    return MIRV_RET_SUCCESS;
}

extern "C" DREVIK_API int mirv_decrypt_password(const char* cipher_text, char* password, const char* iv_text) {
    if (!cipher_text || cipher_text[0] == '\0' || !password || !iv_text || iv_text[0] == '\0')
        return MIRV_RET_INVALID_PARAM;

    size_t ivLen = 0;
    uint8_t* iv = utl_base64_decode(iv_text, &ivLen);
    if (!iv || ivLen != kIvLen) {
        std::free(iv);
        return MIRV_RET_BAD_IV;
    }
    size_t cipherLen = 0;
    uint8_t* cipher = utl_base64_decode(cipher_text, &cipherLen);
    if (!cipher) {
        std::free(iv);
        return MIRV_RET_CIPHER_FAILED;
    }
    uint8_t plain[MIRV_PASSWORD_PLAIN_SIZE];
    uint32_t plainLen = sizeof plain;
    int rc = cipherLen > 0xffffffffu
                 ? MIRV_RET_CIPHER_FAILED
                 : mirv_aes_cbc_decrypt_data(UTL_AES_KEY_128, nullptr, iv, cipher, static_cast<uint32_t>(cipherLen),
                                             plain, &plainLen);
    if (rc == MIRV_COM_OK) {
        // Whatever the ciphertext held, the caller gets a terminated text.
        std::memset(plain + plainLen, 0, sizeof plain - plainLen);
        std::memcpy(password, plain, sizeof plain);
    }
    explicit_bzero(plain, sizeof plain);
    std::free(iv);
    std::free(cipher);
    return rc;
}
