#include "utl_aes.h"

#include <cstdio>
#include <cstring>

#include "ostrel/pkcs7.h"
#include "utl_aes_tables.h"

namespace {

using aes_tables::gmul;
using aes_tables::inv_sub;
using aes_tables::sub;
using aes_tables::xtime;

// The state keeps FIPS-197's column order: byte r + 4c is row r, column c.
typedef uint8_t State[16];

void addRoundKey(State s, const uint8_t* roundKey) {
    for (int i = 0; i < 16; ++i) s[i] ^= roundKey[i];
}

void subBytes(State s) {
    for (int i = 0; i < 16; ++i) s[i] = sub(s[i]);
}

void invSubBytes(State s) {
    for (int i = 0; i < 16; ++i) s[i] = inv_sub(s[i]);
}

void shiftRows(State s) {
    State t;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) t[r + 4 * c] = s[r + 4 * ((c + r) & 3)];
    std::memcpy(s, t, 16);
}

void invShiftRows(State s) {
    State t;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) t[r + 4 * ((c + r) & 3)] = s[r + 4 * c];
    std::memcpy(s, t, 16);
}

// Products by 2 and 3 via xtime: this module multiplies on the fly.
void mixColumns(State s) {
    for (int c = 0; c < 4; ++c) {
        uint8_t* a = s + 4 * c;
        uint8_t a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
        a[0] = static_cast<uint8_t>(xtime(a0) ^ xtime(a1) ^ a1 ^ a2 ^ a3);
        a[1] = static_cast<uint8_t>(a0 ^ xtime(a1) ^ xtime(a2) ^ a2 ^ a3);
        a[2] = static_cast<uint8_t>(a0 ^ a1 ^ xtime(a2) ^ xtime(a3) ^ a3);
        a[3] = static_cast<uint8_t>(xtime(a0) ^ a0 ^ a1 ^ a2 ^ xtime(a3));
    }
}

void invMixColumns(State s) {
    for (int c = 0; c < 4; ++c) {
        uint8_t* a = s + 4 * c;
        uint8_t a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
        a[0] = static_cast<uint8_t>(gmul(a0, 14) ^ gmul(a1, 11) ^ gmul(a2, 13) ^ gmul(a3, 9));
        a[1] = static_cast<uint8_t>(gmul(a0, 9) ^ gmul(a1, 14) ^ gmul(a2, 11) ^ gmul(a3, 13));
        a[2] = static_cast<uint8_t>(gmul(a0, 13) ^ gmul(a1, 9) ^ gmul(a2, 14) ^ gmul(a3, 11));
        a[3] = static_cast<uint8_t>(gmul(a0, 11) ^ gmul(a1, 13) ^ gmul(a2, 9) ^ gmul(a3, 14));
    }
}

void expandKey(utl_aes_ctx* ctx, const uint8_t* key) {
    const uint32_t nk = ctx->nk;
    const uint32_t words = 4 * (ctx->nr + 1);
    uint8_t* w = ctx->round_key;
    std::memcpy(w, key, 4 * nk);
    for (uint32_t i = nk; i < words; ++i) {
        uint8_t t[4];
        std::memcpy(t, w + 4 * (i - 1), 4);
        if (i % nk == 0) {
            uint8_t first = t[0];
            t[0] = static_cast<uint8_t>(sub(t[1]) ^ aes_tables::kTables.rcon[i / nk - 1]);
            t[1] = sub(t[2]);
            t[2] = sub(t[3]);
            t[3] = sub(first);
        } else if (nk > 6 && i % nk == 4) {
            for (uint8_t& b : t) b = sub(b);
        }
        for (int j = 0; j < 4; ++j) w[4 * i + j] = static_cast<uint8_t>(w[4 * (i - nk) + j] ^ t[j]);
    }
}

void xorBlock(uint8_t* dst, const uint8_t* src) {
    for (int i = 0; i < UTL_AES_BLOCK; ++i) dst[i] ^= src[i];
}

bool checkCommon(const utl_aes_ctx* ctx, const uint8_t* in, uint32_t len, const uint8_t* out,
                 const uint32_t* out_len) {
    if (!ctx) {
        std::printf("ctx is null\n");
        return false;
    }
    if (!in || len == 0) {
        std::printf("input is null\n");
        return false;
    }
    if (!out || !out_len) {
        std::printf("output is null\n");
        return false;
    }
    return true;
}

}  // namespace

int utl_aes_init(utl_aes_ctx* ctx, const uint8_t* key, const uint8_t* iv, int key_type) {
    if (!ctx) {
        std::printf("ctx is null\n");
        return -1;
    }
    if (!key) {
        std::printf("key is null\n");
        return -1;
    }
    if (!iv) {
        std::printf("iv is null\n");
        return -1;
    }
    switch (key_type) {
    case UTL_AES_KEY_192:
        ctx->nk = 6;
        ctx->nr = 12;
        break;
    case UTL_AES_KEY_256:
        ctx->nk = 8;
        ctx->nr = 14;
        break;
    default:
        ctx->nk = 4;
        ctx->nr = 10;
        break;
    }
    expandKey(ctx, key);
    std::memcpy(ctx->iv, iv, UTL_AES_BLOCK);
    return 0;
}

void utl_aes_ecb_encrypt(const utl_aes_ctx* ctx, uint8_t* s) {
    if (!ctx || !s) return;
    addRoundKey(s, ctx->round_key);
    for (uint32_t round = 1; round < ctx->nr; ++round) {
        subBytes(s);
        shiftRows(s);
        mixColumns(s);
        addRoundKey(s, ctx->round_key + 16 * round);
    }
    subBytes(s);
    shiftRows(s);
    addRoundKey(s, ctx->round_key + 16 * ctx->nr);
}

void utl_aes_ecb_decrypt(const utl_aes_ctx* ctx, uint8_t* s) {
    if (!ctx || !s) return;
    addRoundKey(s, ctx->round_key + 16 * ctx->nr);
    for (uint32_t round = ctx->nr - 1; round > 0; --round) {
        invShiftRows(s);
        invSubBytes(s);
        addRoundKey(s, ctx->round_key + 16 * round);
        invMixColumns(s);
    }
    invShiftRows(s);
    invSubBytes(s);
    addRoundKey(s, ctx->round_key);
}

int utl_aes_cbc_encrypt_inplace(utl_aes_ctx* ctx, uint8_t* buf, uint32_t len) {
    if (!ctx || (!buf && len > 0) || len % UTL_AES_BLOCK != 0) return -1;
    const uint8_t* chain = ctx->iv;
    for (uint32_t off = 0; off < len; off += UTL_AES_BLOCK) {
        xorBlock(buf + off, chain);
        utl_aes_ecb_encrypt(ctx, buf + off);
        chain = buf + off;
    }
    if (len > 0) std::memcpy(ctx->iv, buf + len - UTL_AES_BLOCK, UTL_AES_BLOCK);
    return 0;
}

int utl_aes_cbc_decrypt_inplace(utl_aes_ctx* ctx, uint8_t* buf, uint32_t len) {
    if (!ctx || (!buf && len > 0) || len % UTL_AES_BLOCK != 0) return -1;
    for (uint32_t off = 0; off < len; off += UTL_AES_BLOCK) {
        uint8_t cipher[UTL_AES_BLOCK];
        std::memcpy(cipher, buf + off, UTL_AES_BLOCK);
        utl_aes_ecb_decrypt(ctx, buf + off);
        xorBlock(buf + off, ctx->iv);
        std::memcpy(ctx->iv, cipher, UTL_AES_BLOCK);
    }
    return 0;
}

void utl_aes_ctr_crypt(utl_aes_ctx* ctx, uint8_t* buf, uint32_t len) {
    if (!ctx || !buf) return;
    for (uint32_t off = 0; off < len; off += UTL_AES_BLOCK) {
        uint8_t stream[UTL_AES_BLOCK];
        std::memcpy(stream, ctx->iv, UTL_AES_BLOCK);
        utl_aes_ecb_encrypt(ctx, stream);
        uint32_t n = len - off < UTL_AES_BLOCK ? len - off : uint32_t{UTL_AES_BLOCK};
        for (uint32_t i = 0; i < n; ++i) buf[off + i] ^= stream[i];
        for (int i = UTL_AES_BLOCK - 1; i >= 0; --i)
            if (++ctx->iv[i] != 0) break;
    }
}

void utl_aes_set_iv(utl_aes_ctx* ctx, const uint8_t* iv) {
    if (ctx && iv) std::memcpy(ctx->iv, iv, UTL_AES_BLOCK);
}

int utl_aes_cbc_encrypt(utl_aes_ctx* ctx, const uint8_t* in, uint32_t len, uint8_t* out, uint32_t* out_len) {
    if (!checkCommon(ctx, in, len, out, out_len)) return -1;
    const uint32_t pad = UTL_AES_BLOCK - len % UTL_AES_BLOCK;
    const uint64_t total = static_cast<uint64_t>(len) + pad;
    if (*out_len < total) {
        std::printf("out buf is too small\n");
        return -1;
    }
    std::memmove(out, in, len);
    std::memset(out + len, static_cast<int>(pad), pad);
    utl_aes_cbc_encrypt_inplace(ctx, out, static_cast<uint32_t>(total));
    *out_len = static_cast<uint32_t>(total);
    return 0;
}

int utl_aes_cbc_decrypt(utl_aes_ctx* ctx, const uint8_t* in, uint32_t len, uint8_t* out, uint32_t* out_len) {
    if (!checkCommon(ctx, in, len, out, out_len)) return -1;
    if (len % UTL_AES_BLOCK != 0) {
        std::printf("input len should be mutiples of 16 bytes\n");
        return -1;
    }
    if (*out_len < len) {
        std::printf("out buf is too small\n");
        return -1;
    }
    std::memmove(out, in, len);
    utl_aes_cbc_decrypt_inplace(ctx, out, len);
    const size_t pad = ostrel::pkcs7PaddingLength(out, len, UTL_AES_BLOCK);
    if (pad == 0) {
        std::printf("padding is invalid\n");
        return -1;
    }
    *out_len = len - static_cast<uint32_t>(pad);
    return 0;
}
