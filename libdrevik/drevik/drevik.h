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

/* A camera session; the first argument of every request and callback. */
typedef struct mirv_session_s mirv_session_s;

typedef void (*drevik_connect_status_callback)(mirv_session_s* session, int status, void* userdata);
typedef void (*drevik_live_data_callback)(mirv_session_s* session, uint8_t channel, uint8_t stream,
                                          mirv_frame_s* frame, void* userdata);
typedef void (*drevik_vod_query_callback)(mirv_session_s* session, uint8_t channel, uint32_t playback_id,
                                          uint8_t* reply, uint32_t len, void* userdata);
typedef void (*drevik_vod_data_callback)(mirv_session_s* session, uint8_t channel, uint32_t playback_id,
                                         mirv_frame_s* frame, void* userdata);
typedef void (*drevik_download_data_callback)(mirv_session_s* session, uint8_t channel, uint8_t* data, uint32_t len,
                                              void* userdata);
typedef void (*drevik_alarm_callback)(mirv_session_s* session, uint8_t channel, uint8_t* payload, uint32_t len,
                                      void* userdata);
typedef void (*drevik_disk_format_callback)(mirv_session_s* session, int value, void* userdata);
typedef void (*drevik_event_callback)(mirv_session_s* session, int value, void* userdata);
/* Every log line of the library; levels 0 assert, 1 error, 2 warning, 3 info,
 * 4 debug, 5 verbose. */
typedef void (*mirv_log_callback)(uint8_t level, const char* line);

/* Argument of drevik_init. Every callback may be null. */
typedef struct drevik_init_param_s {
    uint32_t role;         /* 1 to 6, announced in the login */
    uint32_t conn_max_num; /* sessions and request waiters made in advance; 0: 64 sessions */
    uint32_t max_mem_size; /* memory pool of the streams service; 0: none */
    uint32_t reserved;
    drevik_connect_status_callback connect_status_cb;
    drevik_live_data_callback live_data_cb;
    drevik_vod_query_callback vod_query_cb;
    drevik_vod_data_callback vod_data_cb;
    drevik_download_data_callback download_data_cb;
    drevik_alarm_callback alarm_cb;
    drevik_disk_format_callback disk_format_cb;
    drevik_event_callback event_cb;
    mirv_log_callback log_cb;
} drevik_init_param_s;

/* Argument of drevik_connect; the defaults applied are written back. */
typedef struct drevik_connect_param_s {
    uint32_t version;          /* major << 16 | minor (each 0 to 2) */
    char ip[32];               /* dotted IPv4 */
    uint32_t port;             /* 0: 9101 */
    char username[32];         /* 1 to 31 characters */
    char password[32];         /* 1 to 31 characters */
    uint32_t timeout;          /* login time-out, seconds; 0: 5 */
    uint32_t heartbeat_interval;      /* seconds; 0: 5 */
    uint32_t heartbeat_timeout_count; /* 0: 3 */
    const uint8_t* extend_data;       /* optional extra login data */
    uint32_t extend_data_len;         /* at most 256 */
    void* userdata;                   /* handed back in every callback of the session */
} drevik_connect_param_s;

/* Starts the library: 100; 102 when running (the log callback is replaced
 * all the same); 111 for a null record or a role outside 1 to 6. */
DREVIK_API int drevik_init(const drevik_init_param_s* param);
/* Marks the library stopped (sessions keep running): 100, or 0 when it was
 * not running. */
DREVIK_API int drevik_release(void);
/* Connects and logs in, waiting up to timeout x 1000 + 500 ms; on 100 the
 * session is stored in *session. */
DREVIK_API int drevik_connect(drevik_connect_param_s* param, mirv_session_s** session);
/* Closes a session; its connect-status callback reports 116. */
DREVIK_API void drevik_disconnect(mirv_session_s* session);
/* 100, 101, 105 or 111 (interval or count 0). */
DREVIK_API int drevik_set_heartbeat_param(mirv_session_s* session, uint32_t interval, uint32_t count);
/* 0x00020002. */
DREVIK_API uint32_t drevik_get_version(void);
/* Not supported: 253. */
DREVIK_API int DREVIK_FactoryTestWifiSpeed(mirv_session_s* session, uint8_t channel);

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
