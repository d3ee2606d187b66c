#include "utl_aes.h"

#include <cstdio>
#include <cstring>

#include "aes_core.h"
#include "ostrel/pkcs7.h"

namespace {

// The key the context was set up with: the first Nk words of its schedule.
size_t key_len(const utl_aes_ctx* ctx) {
    return ctx->nk == 4 || ctx->nk == 6 || ctx->nk == 8 ? 4u * ctx->nk : 0u;
}

void expandKey(utl_aes_ctx* ctx, const uint8_t* key) {
    uint32_t words[aes_core::kMaxScheduleWords];
    const int nk = static_cast<int>(ctx->nk);
    aes_core::expand_key(key, nk, words);
    const int count = 4 * (nk + 7);
    for (int i = 0; i < count; ++i) {
        ctx->round_key[4 * i] = static_cast<uint8_t>(words[i] >> 24);
        ctx->round_key[4 * i + 1] = static_cast<uint8_t>(words[i] >> 16);
        ctx->round_key[4 * i + 2] = static_cast<uint8_t>(words[i] >> 8);
        ctx->round_key[4 * i + 3] = static_cast<uint8_t>(words[i]);
    }
    explicit_bzero(words, sizeof words);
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
    aes_core::ecb(ctx->round_key, key_len(ctx), true, s, s, UTL_AES_BLOCK);
}

void utl_aes_ecb_decrypt(const utl_aes_ctx* ctx, uint8_t* s) {
    if (!ctx || !s) return;
    aes_core::ecb(ctx->round_key, key_len(ctx), false, s, s, UTL_AES_BLOCK);
}

int utl_aes_cbc_encrypt_inplace(utl_aes_ctx* ctx, uint8_t* buf, uint32_t len) {
    if (!ctx || (!buf && len > 0) || len % UTL_AES_BLOCK != 0) return -1;
    if (len == 0) return 0;
    if (!aes_core::cbc(ctx->round_key, key_len(ctx), true, ctx->iv, buf, buf, len)) return -1;
    std::memcpy(ctx->iv, buf + len - UTL_AES_BLOCK, UTL_AES_BLOCK);
    return 0;
}

int utl_aes_cbc_decrypt_inplace(utl_aes_ctx* ctx, uint8_t* buf, uint32_t len) {
    if (!ctx || (!buf && len > 0) || len % UTL_AES_BLOCK != 0) return -1;
    if (len == 0) return 0;
    uint8_t last[UTL_AES_BLOCK];
    std::memcpy(last, buf + len - UTL_AES_BLOCK, UTL_AES_BLOCK);
    if (!aes_core::cbc(ctx->round_key, key_len(ctx), false, ctx->iv, buf, buf, len)) return -1;
    std::memcpy(ctx->iv, last, UTL_AES_BLOCK);
    return 0;
}

void utl_aes_ctr_crypt(utl_aes_ctx* ctx, uint8_t* buf, uint32_t len) {
    if (!ctx || !buf || len == 0) return;
    if (!aes_core::ctr(ctx->round_key, key_len(ctx), ctx->iv, buf, buf, len)) return;
    // The counter moves on by every block begun, a partial last one too.
    aes_core::counter_add(ctx->iv, (len + UTL_AES_BLOCK - 1) / UTL_AES_BLOCK);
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
