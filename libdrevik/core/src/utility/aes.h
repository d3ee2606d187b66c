#pragma once
// Word-oriented AES (FIPS-197): a key schedule of big-endian words and the
// block cipher with CBC, CBC-MAC, CTR and CCM (NIST SP 800-38C) on top, a
// face over the library's one AES core (aes_core, OpenSSL's EVP). The block
// operations take the key from the schedule's first words.
// Packet encryption uses the schedule and the two CBC operations with
// 128-bit keys. The key size in bits (128, 192, 256) goes with every call.
// Results: 1 success, 0 failure.
#include <cstddef>
#include <cstdint>

enum {
    AES_BLOCK_SIZE = 16,
    AES_SCHEDULE_WORDS = 60,  // room for the 256-bit schedule
};

// key bytes -> 44, 52 or 60 words for 128, 192 or 256 bits; any other size
// leaves the schedule untouched.
void aes_key_setup(const uint8_t* key, uint32_t* schedule, int keysize);

// One block; in and out may be the same buffer. Rounds: up to 128 bits 10,
// up to 192 bits 12, above 14.
void aes_encrypt_block(const uint8_t* in, uint8_t* out, const uint32_t* schedule, int keysize);
void aes_decrypt_block(const uint8_t* in, uint8_t* out, const uint32_t* schedule, int keysize);

// CBC without padding; a length that is not a multiple of 16 fails before
// anything is written. The IV is only read: each call starts from it afresh.
int aes_encrypt_cbc(const uint8_t* in, size_t len, uint8_t* out, const uint32_t* schedule, int keysize,
                    const uint8_t* iv);
int aes_decrypt_cbc(const uint8_t* in, size_t len, uint8_t* out, const uint32_t* schedule, int keysize,
                    const uint8_t* iv);

// The last block of the CBC encryption of `in` (a multiple of 16 bytes).
int aes_cbc_mac(const uint8_t* in, size_t len, uint8_t* mac, const uint32_t* schedule, int keysize,
                const uint8_t* iv);

// CTR: out = in XOR the key stream of the counter block, which counts as a
// 128-bit big-endian number; a partial last block uses the leading bytes.
// The caller's counter is not changed.
void aes_crypt_ctr(const uint8_t* in, size_t len, uint8_t* out, const uint32_t* schedule, int keysize,
                   const uint8_t* counter);

// CCM limits: tags of 4, 6, ..., 16 bytes, nonces of 7 to 13 bytes,
// associated data up to 32,768 bytes, payloads below 65,536 bytes.
enum {
    AES_CCM_MAX_ASSOC = 32768,
    AES_CCM_MAX_PAYLOAD = 65535,
};

// out = encrypted payload followed by the encrypted tag; *out_len = payload + tag.
int aes_encrypt_ccm(const uint8_t* payload, uint32_t payload_len, const uint8_t* assoc, uint32_t assoc_len,
                    const uint8_t* nonce, uint32_t nonce_len, uint32_t tag_len, uint8_t* out, uint32_t* out_len,
                    const uint32_t* schedule, int keysize);

// Fails (0) for an input not longer than the tag. With `auth` given, the tag is
// checked: *auth = 1 when it matches, else 0 and the plaintext is zeroed;
// without it the tag is not checked. Returns 1 in both cases.
int aes_decrypt_ccm(const uint8_t* in, uint32_t in_len, const uint8_t* assoc, uint32_t assoc_len,
                    const uint8_t* nonce, uint32_t nonce_len, uint32_t tag_len, uint8_t* plaintext,
                    uint32_t* plaintext_len, int* auth, const uint32_t* schedule, int keysize);
