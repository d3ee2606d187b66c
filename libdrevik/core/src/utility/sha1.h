#pragma once
// SHA-1 (FIPS 180-4), for the WebSocket opening handshake.
#include <cstddef>
#include <cstdint>

enum { SHA1_BLOCK_SIZE = 20 };  // digest bytes

struct sha1_ctx {
    uint8_t data[64];  // block being filled
    uint32_t datalen;  // bytes in it
    uint64_t bitlen;  // message bits in completed blocks
    uint32_t state[5];
    uint32_t k[4];  // round constants
};

void sha1_init(sha1_ctx* ctx);
void sha1_update(sha1_ctx* ctx, const uint8_t* data, size_t len);
// Writes the 20-byte digest (state words big-endian).
void sha1_final(sha1_ctx* ctx, uint8_t* hash);
