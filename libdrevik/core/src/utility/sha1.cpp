/*
 * Computes a SHA-1 digest over data that arrives in pieces of any size. sha1_init must come first;
 * sha1_update collects bytes in the context and compresses each full block into the state;
 * sha1_final pads, compresses the rest and writes the digest. The context is used up by that and
 * needs sha1_init before another message.
 */
#include "utility/sha1.h"

#include <cstring>

namespace {

// The count must lie between 1 and 31, since a shift by 32 is undefined; the callers use 1, 5 and
// 30.
uint32_t rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

void compress(sha1_ctx* ctx, const uint8_t* block) {
    uint32_t m[80];
    for (int i = 0; i < 16; ++i)
        m[i] = (uint32_t{block[4 * i]} << 24) | (uint32_t{block[4 * i + 1]} << 16) |
               (uint32_t{block[4 * i + 2]} << 8) | block[4 * i + 3];
    for (int i = 16; i < 80; ++i) m[i] = rotl(m[i - 3] ^ m[i - 8] ^ m[i - 14] ^ m[i - 16], 1);

    uint32_t a = ctx->state[0], b = ctx->state[1], c = ctx->state[2], d = ctx->state[3], e = ctx->state[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = ctx->k[0];
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = ctx->k[1];
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = ctx->k[2];
        } else {
            f = b ^ c ^ d;
            k = ctx->k[3];
        }
        uint32_t t = rotl(a, 5) + f + e + k + m[i];
        // The values move down from the far end, so each is read before it is overwritten.
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = t;
    }
    ctx->state[0] += a;
    ctx->state[1] += b;
    ctx->state[2] += c;
    ctx->state[3] += d;
    ctx->state[4] += e;
}

}  // namespace

void sha1_init(sha1_ctx* ctx) {
    if (!ctx) return;
    ctx->datalen = 0;
    ctx->bitlen = 0;
    ctx->state[0] = 0x67452301;
    ctx->state[1] = 0xefcdab89;
    ctx->state[2] = 0x98badcfe;
    ctx->state[3] = 0x10325476;
    ctx->state[4] = 0xc3d2e1f0;
    ctx->k[0] = 0x5a827999;
    ctx->k[1] = 0x6ed9eba1;
    ctx->k[2] = 0x8f1bbcdc;
    ctx->k[3] = 0xca62c1d6;
}

void sha1_update(sha1_ctx* ctx, const uint8_t* data, size_t len) {
    if (!ctx || (!data && len)) return;
    while (len > 0) {
        // With 60 bytes waiting and 10 new ones, 4 complete the block and the other 6 start the
        // next.
        size_t take = 64 - ctx->datalen;
        if (take > len) take = len;
        std::memcpy(ctx->data + ctx->datalen, data, take);
        ctx->datalen += static_cast<uint32_t>(take);
        data += take;
        len -= take;
        if (ctx->datalen == 64) {
            compress(ctx, ctx->data);
            ctx->bitlen += 512;
            ctx->datalen = 0;
        }
    }
}

void sha1_final(sha1_ctx* ctx, uint8_t* hash) {
    if (!ctx || !hash) return;
    // Taken before the padding, which does not count as message. An update never leaves a full
    // block, so the marker byte below has room.
    const uint64_t bits = ctx->bitlen + uint64_t{ctx->datalen} * 8;
    uint32_t i = ctx->datalen;
    ctx->data[i++] = 0x80;
    // The length needs the last 8 bytes. With 55 bytes waiting the marker ends at 56 and all fits;
    // with 56 a further block is needed.
    if (i > 56) {
        std::memset(ctx->data + i, 0, 64 - i);
        compress(ctx, ctx->data);
        i = 0;
    }
    std::memset(ctx->data + i, 0, 56 - i);
    // Stores the bit count big-endian, its lowest byte last.
    for (int b = 0; b < 8; ++b) ctx->data[63 - b] = static_cast<uint8_t>(bits >> (8 * b));
    compress(ctx, ctx->data);
    for (int w = 0; w < 5; ++w)
        for (int b = 0; b < 4; ++b) hash[4 * w + b] = static_cast<uint8_t>(ctx->state[w] >> (24 - 8 * b));
}
