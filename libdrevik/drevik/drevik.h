#ifndef DREVIK_DREVIK_H
#define DREVIK_DREVIK_H
/* Drevik camera protocol client: the exported C interface. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DREVIK_API __attribute__((visibility("default")))

/* Result codes of every exported function; any other value a request returns
 * is the camera's own result code. */
typedef enum mirv_ret_code_e {
    MIRV_RET_SUCCESS = 100,
    MIRV_RET_NOT_RUNNING = 101,
    MIRV_RET_ALREADY_RUNNING = 102,
    MIRV_RET_NO_SESSION = 105,
    MIRV_RET_NULL_DATA = 108,
    MIRV_RET_BAD_LENGTH = 109,
    MIRV_RET_INVALID_PARAM = 111,
    MIRV_RET_BAD_IV = 112,
    MIRV_RET_TIMEOUT = 114,
    MIRV_RET_NO_RECORD_OR_LIMIT = 115,
    MIRV_RET_CLOSED_BY_USER = 116,
    MIRV_RET_LOGIN_REFUSED = 117,
    MIRV_RET_CONNECTION_LOST = 118,
    MIRV_RET_ACCOUNT_REFUSED = 120,
    MIRV_RET_NO_CONNECTION = 121,
    MIRV_RET_SEND_FAILED = 123,
    MIRV_RET_ACCOUNT_REJECTED = 133,
    MIRV_RET_NOT_SUPPORTED = 253,
    MIRV_RET_CIPHER_FAILED = 255
} mirv_ret_code_e;

/* One media frame as the live and playback callbacks receive it; valid only
 * during the call. Frame types 0 to 2 are video, 4 audio, 5 other data (then
 * only type, length and data are set). */
typedef struct mirv_frame_s {
    uint32_t frame_type;
    uint32_t data_len;
    const uint8_t* data;
    uint64_t timestamp;
    uint16_t codec; /* the camera's codec number, unchanged */
    union {
        struct {
            uint16_t width;
            uint16_t height;
            uint16_t pic_c;
            uint16_t pic_d;
            uint16_t pic_e;
        } video;
        struct {
            uint16_t channel_count; /* never 0 */
            uint32_t sample_rate;
            uint32_t sample_width; /* width code */
        } audio;
    };
} mirv_frame_s;

/* Room the password helpers need in the caller's buffers, terminator included. */
#define MIRV_PASSWORD_IV_TEXT_SIZE 25
#define MIRV_PASSWORD_CIPHER_TEXT_SIZE 89 /* passwords of up to 62 characters */
#define MIRV_PASSWORD_PLAIN_SIZE 32

/* Encrypts a device password under the password key and a fresh IV. Writes
 * the ciphertext as Base64 (24, 44, 64 or 88 characters for passwords of up
 * to 14, 30, 46 or 62 characters) and the IV as Base64 (24 characters), each
 * NUL-terminated. Returns 100; 111 for a null or empty password or a null
 * output; 255 when the password is longer than 62 characters or Base64 or the
 * cipher fails. */
DREVIK_API int mirv_encrypt_password(const char* password, char* cipher_text, char* iv_text);

/* The reverse. Writes at most 32 bytes into `password`: the password and its
 * NUL. Returns 100; 109 for a ciphertext that is not a multiple of 16 bytes;
 * 111 for a null or empty text or a null output; 112 when the IV text does
 * not decode to exactly 16 bytes; 255 when the ciphertext does not decode,
 * does not fit (a password above 30 characters) or does not decrypt. */
DREVIK_API int mirv_decrypt_password(const char* cipher_text, char* password, const char* iv_text);

#ifdef __cplusplus
}
#endif
#endif
