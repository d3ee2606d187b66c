#pragma once
// Packet encryption of a session: AES-128-CBC under the packet key with one
// IV per session that never advances, zero padding to a multiple of 16. The
// IV travels as the Base64 text "encryptionkey". Result buffers and contexts
// come from ssystem_malloc; buffers go back with ssystem_free, contexts with
// packet_aes_free.
#include <cstdint>

#include "utility/aes.h"

enum {
    PACKET_AES_IV_LEN = 16,
    PACKET_AES_KEY_TEXT_LEN = 24,  // Base64 of the IV, no terminator of its own
    PACKET_AES_WORK_SIZE = 128,  // working buffer of a decoded user or password text
    PACKET_AES_EXT_PIECES = 4,
};

// The key schedule of the packet key and the session IV; read-only after
// set-up, so one context may serve a sending and a receiving thread.
struct packet_aes_ctx {
    uint32_t schedule[AES_SCHEDULE_WORDS];
    uint8_t iv[PACKET_AES_IV_LEN];
};

// A context on 16 random bytes; their Base64 text (24 characters) is written
// into `key_text` first (a zeroed buffer of at least 25 bytes). Null when the
// context cannot be had.
packet_aes_ctx* getencrypt_key(char* key_text);

// A context whose IV is the decoded text; null when the text does not decode
// to exactly 16 bytes or the context cannot be had.
packet_aes_ctx* getdecrypt_key(const char* key_text);

packet_aes_ctx* packet_aes_create(const uint8_t* iv);

// -1 for null; 0.
int packet_aes_free(packet_aes_ctx* ctx);

// The ciphertext of `len` bytes zero-padded to a multiple of 16 (none when
// already one); *out_len = that length. Null for a null argument or when
// memory runs out.
uint8_t* packet_aes_encrypt(packet_aes_ctx* ctx, const uint8_t* data, uint32_t len, uint32_t* out_len);

// Gathers the first `total` bytes of up to four buffers (a null buffer or a
// length of 0 or less is skipped; missing bytes stay zero) and encrypts them
// as above.
uint8_t* packet_aes_encrypt_ext(packet_aes_ctx* ctx, const uint8_t* const* data, const int32_t* len,
                                uint32_t total, uint32_t* out_len);

// The plaintext, padding included; *out_len = len. Null for a null argument,
// a length that is not a multiple of 16, or when memory runs out.
uint8_t* packet_aes_decrypt(packet_aes_ctx* ctx, const uint8_t* data, uint32_t len, uint32_t* out_len);

// Protects the login's user name and password under a fresh IV. Writes the IV
// text (24 characters, `iv_text` of at least 25 zeroed bytes) and the two
// Base64 texts without terminators into caller-zeroed buffers of `text_size`
// bytes each; a text that would not leave room for the terminator is refused.
// 0; -1 when the context cannot be had; -2 when an encryption fails or a text
// does not fit.
int getencrypt_user_pass(char* iv_text, const char* username, const char* password, char* user_text,
                         char* pass_text, uint32_t text_size);

// The reverse: decodes the IV text (exactly 16 bytes), both texts (at most
// 128 bytes each, a multiple of 16) and copies each decrypted block, zero
// padding included, into its caller-zeroed output of `out_size` bytes, which
// must keep room for the terminator. 0; -1 when the context cannot be had;
// -2 for any refusal (nothing is written then).
int getdecrypt_user_pass(const char* iv_text, const char* user_text, const char* pass_text, char* username,
                         char* password, uint32_t out_size);
