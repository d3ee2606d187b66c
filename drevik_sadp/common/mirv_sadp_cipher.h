#pragma once
// Payload encryption of the search library: AES-128-CBC with PKCS#7 under
// the library key (the first 16 bytes of the password key), with an IV built
// from the sender's tick count T. Thin faces over the common module's AES
// helpers; neither the key nor the fixed IV bytes are ever logged.
#include <cstdint>

enum { MIRV_SADP_IV_LEN = 16, MIRV_SADP_IV_FIXED_LEN = 8 };

// Even positions 0, 2 .. 14: T's bytes from the least significant; odd
// positions: the eight fixed bytes (setting drevik_sadp_iv_bytes) in order.
// 0, or -1 when the setting does not hold exactly 8 bytes (iv zeroed then).
int mirv_sadp_build_iv(uint64_t t, uint8_t iv[MIRV_SADP_IV_LEN]);

// Pads and encrypts `in` into `out`; *out_len: room on entry, bytes written
// on return. 100; 255 when the padded size exceeds the room ("out buf is too
// small" on standard output); 111 for missing arguments or key.
int mirv_sadp_encrypt_data(const uint8_t iv[MIRV_SADP_IV_LEN], const uint8_t* in, uint32_t in_len, uint8_t* out,
                           uint32_t* out_len);

// This library's decryption, always under the library key. In order: 111
// "iv is null", "input is null" (also length 0), "output is null" (no output
// or capacity); 109 for a length that is not a multiple of 16; 255 when the
// capacity is below the input length or the padding does not match (every
// pad byte must hold the pad count). 100 sets *out_cap to the plain length,
// which never exceeds the bytes decrypted.
int mirv_aes_cbc_decrypt_data(const uint8_t* iv, const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t* out_cap);
