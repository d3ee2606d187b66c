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

/* ---- Requests --------------------------------------------------------------
 * Every request is sent on the session's control stream and, unless noted,
 * waits up to 5000 ms for the camera's reply. Results: 100; the camera's own
 * result code; 101 not running; 105 no session or not online; 114 no reply in
 * time; 121 no request record; 123 sending failed. Payloads ("optional") are
 * attached only when both pointer and length are non-zero. */

/* Live view. The command set follows the minor version of the session:
 * minor 0 and 1 start audio then video (a failed video start stops the audio
 * again) and stop video then audio; minor 2 sends one request each. */
DREVIK_API int drevik_live_start(mirv_session_s* session, uint8_t channel, uint8_t stream);
DREVIK_API int drevik_live_stop(mirv_session_s* session, uint8_t channel, uint8_t stream);
DREVIK_API int drevik_live_request_iframe(mirv_session_s* session, uint8_t channel, uint8_t stream);

/* Talk (two-way audio). drevik_talk_send_data sends one audio frame without
 * waiting: 108 for null data, 109 for length 0 (before any other check). */
DREVIK_API int drevik_talk_start(mirv_session_s* session, uint8_t channel);
DREVIK_API int drevik_talk_stop(mirv_session_s* session, uint8_t channel);
DREVIK_API int drevik_talk_send_data(mirv_session_s* session, uint8_t channel, const uint8_t* data, uint32_t len);

/* Playback and playback download. The caller's playback id travels in the
 * request and comes back in every frame and query reply of that playback.
 * The query reply also reaches the playback query callback. */
DREVIK_API int drevik_vod_query(mirv_session_s* session, uint8_t channel, uint32_t playback_id,
                                const uint8_t* payload, uint32_t len);
DREVIK_API int drevik_vod_start(mirv_session_s* session, uint8_t channel, uint32_t playback_id,
                                const uint8_t* payload, uint32_t len);
DREVIK_API int drevik_vod_stop(mirv_session_s* session, uint8_t channel, uint32_t playback_id);
DREVIK_API int drevik_vod_pause(mirv_session_s* session, uint8_t channel, uint32_t playback_id);
DREVIK_API int drevik_vod_resume(mirv_session_s* session, uint8_t channel, uint32_t playback_id);
DREVIK_API int drevik_vod_seek(mirv_session_s* session, uint8_t channel, uint32_t playback_id,
                               const uint8_t* payload, uint32_t len);
DREVIK_API int drevik_vod_download_start(mirv_session_s* session, uint8_t channel, uint32_t playback_id,
                                         const uint8_t* payload, uint32_t len);
DREVIK_API int drevik_vod_download_stop(mirv_session_s* session, uint8_t channel, uint32_t playback_id);
DREVIK_API int drevik_vod_set_speed(mirv_session_s* session, uint8_t channel, uint32_t playback_id,
                                    const uint8_t* payload, uint32_t len);

/* File download. */
DREVIK_API int drevik_download_start(mirv_session_s* session, uint8_t channel, const uint8_t* payload, uint32_t len);
DREVIK_API int drevik_download_stop(mirv_session_s* session, uint8_t channel);

/* Configuration and maintenance. Three argument shapes:
 *   read:  (channel, buf, len): *len is the capacity on entry. The buffer is
 *          zeroed for its capacity, the reply's payload is copied in cut to it
 *          and *len set to the bytes copied (a reply that fills the buffer has
 *          no terminator). 108 for a null buffer, 109 for a null len or a
 *          capacity of 0, before any other check.
 *   write: (channel, payload, len): 108 for a null payload, 109 for length 0,
 *          before any other check.
 *   plain: (channel). */
#define DREVIK_READ_FN(name) DREVIK_API int name(mirv_session_s* session, uint8_t channel, uint8_t* buf, uint32_t* len)
#define DREVIK_WRITE_FN(name) \
    DREVIK_API int name(mirv_session_s* session, uint8_t channel, const uint8_t* payload, uint32_t len)
#define DREVIK_PLAIN_FN(name) DREVIK_API int name(mirv_session_s* session, uint8_t channel)

DREVIK_READ_FN(drevik_get_system_info);
DREVIK_READ_FN(drevik_get_datetime);
DREVIK_READ_FN(drevik_get_auto_maintain);
DREVIK_READ_FN(drevik_get_audio);
DREVIK_READ_FN(drevik_get_video);
DREVIK_READ_FN(drevik_get_video_color);
DREVIK_READ_FN(drevik_get_video_osd);
DREVIK_READ_FN(drevik_get_video_cover);
DREVIK_READ_FN(drevik_get_ntp);
DREVIK_READ_FN(drevik_get_qwt);
DREVIK_READ_FN(drevik_get_motion_detect);
DREVIK_READ_FN(drevik_get_human_detect);
DREVIK_READ_FN(drevik_get_alarm_in);
DREVIK_READ_FN(drevik_get_lamp);
DREVIK_READ_FN(drevik_get_gb28181);
DREVIK_READ_FN(drevik_get_wifi_strength); /* waits up to 30000 ms */
DREVIK_READ_FN(drevik_get_cellular_strength);
DREVIK_READ_FN(drevik_get_sound_detect);

DREVIK_WRITE_FN(drevik_set_system_info);
DREVIK_WRITE_FN(drevik_set_model);
DREVIK_WRITE_FN(drevik_set_language);
DREVIK_WRITE_FN(drevik_set_timezone);
DREVIK_WRITE_FN(drevik_set_datetime);
DREVIK_WRITE_FN(drevik_set_auto_maintain);
DREVIK_WRITE_FN(drevik_set_audio);
DREVIK_WRITE_FN(drevik_set_video);
DREVIK_WRITE_FN(drevik_set_video_color);
DREVIK_WRITE_FN(drevik_set_video_osd);
DREVIK_WRITE_FN(drevik_set_video_cover);
DREVIK_WRITE_FN(drevik_set_ntp);
DREVIK_WRITE_FN(drevik_set_qwt);
DREVIK_WRITE_FN(drevik_set_motion_detect);
DREVIK_WRITE_FN(drevik_set_human_detect);
DREVIK_WRITE_FN(drevik_set_alarm_in);
DREVIK_WRITE_FN(drevik_set_lamp);
DREVIK_WRITE_FN(drevik_set_gb28181);
DREVIK_WRITE_FN(drevik_set_sound_detect);

DREVIK_READ_FN(drevik_get_base_capability);
DREVIK_READ_FN(drevik_get_encoder_capability);
DREVIK_READ_FN(drevik_get_video_color_capability);
DREVIK_WRITE_FN(drevik_set_default_user);
DREVIK_READ_FN(drevik_get_storage_disk_info);
/* Progress arrives through the disk format callback. */
DREVIK_PLAIN_FN(drevik_format_storage_disk);
DREVIK_PLAIN_FN(drevik_reboot);
DREVIK_PLAIN_FN(drevik_clear_custom_data);
/* Mode 0 and any other mode are two different commands; the mode is not sent. */
DREVIK_API int drevik_reset(mirv_session_s* session, uint8_t channel, int mode);

/* PTZ: the code (0 to 15) selects the command, the parameter travels with it. */
DREVIK_API int drevik_ptz_control(mirv_session_s* session, uint8_t channel, uint32_t code, uint32_t param);
DREVIK_WRITE_FN(drevik_ptz_add_preset);
DREVIK_WRITE_FN(drevik_ptz_delete_preset);
DREVIK_WRITE_FN(drevik_ptz_call_preset);

/* Factory tests; `on` selects one of two commands and is not sent. */
DREVIK_API int drevik_set_factory_test_mode(mirv_session_s* session, uint8_t channel, uint32_t mode);
DREVIK_PLAIN_FN(drevik_factory_test_speaker);
DREVIK_API int drevik_factory_test_lamp(mirv_session_s* session, uint8_t channel, int on);
DREVIK_API int drevik_factory_test_mic(mirv_session_s* session, uint8_t channel, int on);
DREVIK_API int drevik_factory_test_ircut(mirv_session_s* session, uint8_t channel, int on);
DREVIK_PLAIN_FN(drevik_factory_test_switch_sensor);

/* Firmware upgrade, in this order: start (the image header; 30000 ms), start
 * transfer (30000 ms), transfer data per block, stop transfer, start
 * program, progress queries until 100, stop. The library keeps no upgrade
 * state and sends each block as it is given. */
DREVIK_WRITE_FN(drevik_ota_start);
DREVIK_PLAIN_FN(drevik_ota_start_transfer);
DREVIK_WRITE_FN(drevik_ota_transfer_data);
DREVIK_PLAIN_FN(drevik_ota_stop_transfer);
DREVIK_PLAIN_FN(drevik_ota_start_program);
/* *progress is set to 0 first, on 100 to the camera's percentage; 111 for a
 * null pointer. */
DREVIK_API int drevik_ota_get_program_progress(mirv_session_s* session, uint8_t channel, uint32_t* progress);
DREVIK_PLAIN_FN(drevik_ota_stop);

/* File upload: start (the file's header), start transfer, transfer data per
 * block, stop transfer (30000 ms), stop. */
DREVIK_WRITE_FN(drevik_file_upload_start);
DREVIK_PLAIN_FN(drevik_file_upload_start_transfer);
DREVIK_WRITE_FN(drevik_file_upload_transfer_data);
DREVIK_PLAIN_FN(drevik_file_upload_stop_transfer);
DREVIK_PLAIN_FN(drevik_file_upload_stop);

#undef DREVIK_READ_FN
#undef DREVIK_WRITE_FN
#undef DREVIK_PLAIN_FN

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
