#pragma once
// Byte-oriented AES (FIPS-197) with 128-, 192- and 256-bit keys, a face over
// the library's one AES core (aes_core, OpenSSL's EVP). Its padded CBC pair
// serves the device password routine; the other modes are offered for
// completeness. The padded operations report their refusals on standard
// output and return 0 or -1.
#include <cstdint>

enum {
    UTL_AES_KEY_128 = 0,  // Nk 4, Nr 10
    UTL_AES_KEY_192 = 1,  // Nk 6, Nr 12
    UTL_AES_KEY_256 = 2,  // Nk 8, Nr 14
};

enum { UTL_AES_BLOCK = 16 };

struct utl_aes_ctx {
    uint32_t nk;  // key words
    uint32_t nr;  // rounds
    uint8_t round_key[240];  // 4 x (Nr + 1) words as bytes
    uint8_t iv[UTL_AES_BLOCK];  // chaining value; CBC and CTR advance it
};

// Key type other than 0, 1, 2 is taken as 0. The key is 16, 24 or 32 bytes.
int utl_aes_init(utl_aes_ctx* ctx, const uint8_t* key, const uint8_t* iv, int key_type);

// CBC with PKCS#7 padding (1 to 16 bytes). *out_len: room on entry, bytes
// written on return (len + pad). The last ciphertext block becomes the IV.
int utl_aes_cbc_encrypt(utl_aes_ctx* ctx, const uint8_t* in, uint32_t len, uint8_t* out, uint32_t* out_len);

// CBC decryption of a multiple of 16 bytes. *out_len becomes len minus the
// padding; padding that does not match (a count outside 1..16, or any of the
// last count bytes not equal to it) fails, so no length above the input is
// ever reported.
int utl_aes_cbc_decrypt(utl_aes_ctx* ctx, const uint8_t* in, uint32_t len, uint8_t* out, uint32_t* out_len);

// One block in place.
void utl_aes_ecb_encrypt(const utl_aes_ctx* ctx, uint8_t* block);
void utl_aes_ecb_decrypt(const utl_aes_ctx* ctx, uint8_t* block);

// Unpadded CBC in place; len must be a multiple of 16 (else -1, nothing done).
int utl_aes_cbc_encrypt_inplace(utl_aes_ctx* ctx, uint8_t* buf, uint32_t len);
int utl_aes_cbc_decrypt_inplace(utl_aes_ctx* ctx, uint8_t* buf, uint32_t len);

// CTR in place: the IV is a 128-bit big-endian counter, incremented after
// each block; a partial last block uses the leading key-stream bytes.
void utl_aes_ctr_crypt(utl_aes_ctx* ctx, uint8_t* buf, uint32_t len);

void utl_aes_set_iv(utl_aes_ctx* ctx, const uint8_t* iv);
