#pragma once
// Common module shared by libdrevik and drevik_sadp: the AES-CBC helpers of
// the password routine, the two keys the libraries share with the cameras,
// the application message header with its check, and the request waiters.
// Keys are read from the settings (drevik_packet_key, drevik_password_key) on
// every use, so a reloaded settings file takes effect at once; they are never
// logged.
#include <cstdint>

#include "drevik/drevik.h"
#include "mirv_msg_head.h"
#include "mirv_msg_userdata.h"

enum {
    MIRV_PACKET_KEY_LEN = 16,
    MIRV_PASSWORD_KEY_LEN = 32,
};

// The helpers' names for the result codes of the library's C interface.
enum {
    MIRV_COM_OK = MIRV_RET_SUCCESS,
    MIRV_COM_BAD_LENGTH = MIRV_RET_BAD_LENGTH,
    MIRV_COM_INVALID_PARAM = MIRV_RET_INVALID_PARAM,
    MIRV_COM_TIMEOUT = MIRV_RET_TIMEOUT,
    MIRV_COM_CIPHER_FAILED = MIRV_RET_CIPHER_FAILED,
};

// Copies the packet key (16 bytes); 0, or -1 when the setting does not hold
// exactly 16 bytes (logged by name, never by value).
int mirv_get_packet_key(uint8_t key[MIRV_PACKET_KEY_LEN]);

// Copies the password key table (32 bytes); 0 or -1 as above.
int mirv_get_password_key(uint8_t key[MIRV_PASSWORD_KEY_LEN]);

// The cameras' UDP port that a connect takes when it names none (setting
// drevik_camera_port, 9101 by default).
uint16_t mirv_get_camera_port(void);

// Seconds a peer of a service has to log in before its connection is closed
// (setting drevik_login_timeout_s, 10 by default; outside 1..3600 the
// default, with a log line).
uint32_t mirv_get_login_timeout_s(void);

// AES-CBC with PKCS#7 over the byte-oriented module. key_type 0/1/2 selects a
// 128/192/256-bit key; a null key takes the first 16/24/32 bytes of the
// password key. *out_len: room on entry, bytes written on return.
// 100; 111 for a null IV, input (or length 0), output or length pointer, or a
// key that cannot be had; 255 when the cipher refuses (room, padding).
int mirv_aes_cbc_encrypt_data(int key_type, const uint8_t* key, const uint8_t* iv, const uint8_t* in,
                              uint32_t in_len, uint8_t* out, uint32_t* out_len);

// As above; also 109 for an input length that is not a multiple of 16.
int mirv_aes_cbc_decrypt_data(int key_type, const uint8_t* key, const uint8_t* iv, const uint8_t* in,
                              uint32_t in_len, uint8_t* out, uint32_t* out_len);

// 1 when `msg` holds a whole message of `len` bytes: at least the header,
// the magic, and a length field that accounts for exactly the bytes after the
// header. Else 0, after one error line ("invalid msg %p-%u", "invalid msg flag
// %x" or "invalid msg length %d, %u, %u"). `msg` need not be aligned.
int mirv_check_msg_valid(const mirv_msg_head_s* msg, uint32_t len);
