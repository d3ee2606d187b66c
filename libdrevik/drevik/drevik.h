#ifndef DREVIK_DREVIK_H
#define DREVIK_DREVIK_H
/* Drevik camera protocol client: the exported C interface.
 * For now only the types that the device layer converts: the result codes
 * and the media frame descriptor of the live and playback callbacks. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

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

#ifdef __cplusplus
}
#endif
#endif
