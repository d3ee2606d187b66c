#include "mirv_common.h"

#include <cstring>

#include "utl_aes.h"
#include "utl_log.h"

namespace {

#define MIRV_COM_ERROR(...) UTL_LOG(UTL_LOG_ERROR, "MIRV_COM", __VA_ARGS__)

int checkArguments(const uint8_t* iv, const uint8_t* in, uint32_t in_len, const uint8_t* out,
                   const uint32_t* out_len) {
    if (!iv) {
        MIRV_COM_ERROR("iv is null");
        return MIRV_COM_INVALID_PARAM;
    }
    if (!in || in_len == 0) {
        MIRV_COM_ERROR("input is null");
        return MIRV_COM_INVALID_PARAM;
    }
    if (!out || !out_len) {
        MIRV_COM_ERROR("output is null");
        return MIRV_COM_INVALID_PARAM;
    }
    return MIRV_COM_OK;
}

// Sets up the context from the given key or the password key; the key copy on
// the stack is wiped before returning.
bool setUp(utl_aes_ctx* ctx, int key_type, const uint8_t* key, const uint8_t* iv) {
    uint8_t table[MIRV_PASSWORD_KEY_LEN];
    if (!key) {
        if (mirv_get_password_key(table) != 0) return false;
        key = table;
    }
    bool ok = utl_aes_init(ctx, key, iv, key_type) == 0;
    explicit_bzero(table, sizeof table);
    return ok;
}

}  // namespace

int mirv_aes_cbc_encrypt_data(int key_type, const uint8_t* key, const uint8_t* iv, const uint8_t* in,
                              uint32_t in_len, uint8_t* out, uint32_t* out_len) {
    int rc = checkArguments(iv, in, in_len, out, out_len);
    if (rc != MIRV_COM_OK) return rc;
    utl_aes_ctx ctx;
    if (!setUp(&ctx, key_type, key, iv)) return MIRV_COM_INVALID_PARAM;
    rc = utl_aes_cbc_encrypt(&ctx, in, in_len, out, out_len) == 0 ? MIRV_COM_OK : MIRV_COM_CIPHER_FAILED;
    explicit_bzero(&ctx, sizeof ctx);
    return rc;
}

int mirv_aes_cbc_decrypt_data(int key_type, const uint8_t* key, const uint8_t* iv, const uint8_t* in,
                              uint32_t in_len, uint8_t* out, uint32_t* out_len) {
    int rc = checkArguments(iv, in, in_len, out, out_len);
    if (rc != MIRV_COM_OK) return rc;
    if (in_len % UTL_AES_BLOCK != 0) {
        MIRV_COM_ERROR("input len should be mutiples of 16 bytes");
        return MIRV_COM_BAD_LENGTH;
    }
    utl_aes_ctx ctx;
    if (!setUp(&ctx, key_type, key, iv)) return MIRV_COM_INVALID_PARAM;
    rc = utl_aes_cbc_decrypt(&ctx, in, in_len, out, out_len) == 0 ? MIRV_COM_OK : MIRV_COM_CIPHER_FAILED;
    explicit_bzero(&ctx, sizeof ctx);
    return rc;
}
