#pragma once
// The one AES core under both AES modules of the library (the byte-oriented
// utl_aes_* and the word-oriented aes_*): the block cipher and its modes from
// OpenSSL's EVP, and the FIPS-197 key schedule the modules' contexts keep.
// Keys are 16, 24 or 32 bytes; results are true on success. Every call works
// on its own buffers and may run on any thread.
#include <cstddef>
#include <cstdint>

namespace aes_core {

enum { kBlock = 16, kMaxScheduleWords = 60 };

// FIPS-197 key expansion: nk key words (4, 6 or 8) into 4 x (nk + 7) words,
// each word taken big-endian from four key bytes.
void expand_key(const uint8_t* key, int nk, uint32_t* words);

// The key bytes an expanded schedule starts with (its first nk words).
void key_of_schedule(const uint32_t* words, int nk, uint8_t* key);

// Whole blocks, each on its own; in and out may be the same buffer.
bool ecb(const uint8_t* key, size_t key_len, bool encrypt, const uint8_t* in, uint8_t* out, size_t len);

// CBC without padding from `iv` (which is only read); len a multiple of 16;
// in and out may be the same buffer.
bool cbc(const uint8_t* key, size_t key_len, bool encrypt, const uint8_t* iv, const uint8_t* in, uint8_t* out,
         size_t len);

// The last block of the CBC encryption of `in` (a multiple of 16 bytes).
bool cbc_mac(const uint8_t* key, size_t key_len, const uint8_t* iv, const uint8_t* in, size_t len, uint8_t* mac);

// CTR: out = in XOR the key stream of `counter` (only read), a 128-bit
// big-endian number incremented after each block; a partial last block
// uses the leading key-stream bytes. in and out may be the same buffer.
bool ctr(const uint8_t* key, size_t key_len, const uint8_t* counter, const uint8_t* in, uint8_t* out, size_t len);

// Adds `blocks` to a 128-bit big-endian counter.
void counter_add(uint8_t* counter, uint64_t blocks);

// CCM (NIST SP 800-38C): out = the encrypted payload and the encrypted tag.
bool ccm_encrypt(const uint8_t* key, size_t key_len, const uint8_t* nonce, size_t nonce_len, const uint8_t* assoc,
                 size_t assoc_len, const uint8_t* payload, size_t payload_len, size_t tag_len, uint8_t* out);

enum class TagCheck { Match, Mismatch, Failed };
// Decrypts `in` (payload then tag) and checks the tag; a mismatch zeroes the
// plaintext.
TagCheck ccm_decrypt(const uint8_t* key, size_t key_len, const uint8_t* nonce, size_t nonce_len,
                     const uint8_t* assoc, size_t assoc_len, const uint8_t* in, size_t payload_len, size_t tag_len,
                     uint8_t* plaintext);

// The payload of a CCM message without looking at its tag: CTR from the
// counter block after the one that encrypts the tag.
bool ccm_decrypt_unchecked(const uint8_t* key, size_t key_len, const uint8_t* nonce, size_t nonce_len,
                           const uint8_t* in, size_t payload_len, uint8_t* plaintext);

}  // namespace aes_core
