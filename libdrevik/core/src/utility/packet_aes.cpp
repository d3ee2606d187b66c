/*
 * Encrypts and decrypts packet buffers and login texts under a context made of the packet key and
 * an IV. Every context is made by newContext, which fetches the key, expands it and keeps just the
 * schedule and the IV. The encrypt and decrypt calls return a new buffer that the caller owns, and
 * each starts from the context's IV without changing it, so packets can be decrypted in any order.
 * The login pair wraps those calls in Base64 and makes and frees a context of its own.
 */
#include "utility/packet_aes.h"

#include <cstring>

#include "mirv_common.h"
#include "system/platform_system.h"
#include "utility/base64.h"
#include "utl_random.h"

namespace {

const int kKeyBits = 128;

// Lengths up to this round up to a multiple of 16 without wrapping.
const uint32_t kMaxPlain = 0xffffffffu - 15u;

// A length of 17 becomes 32, while 16 and 0 stay as they are. Callers compare with kMaxPlain
// first, as the addition would wrap above it.
uint32_t padded(uint32_t len) { return (len + 15u) & ~15u; }

// Plain copies (a login's user name and password among them) are wiped
// before their memory goes back to the pool.
void freeWiped(uint8_t* p, uint32_t size) {
    explicit_bzero(p, size);
    ssystem_free(p);
}

// Needs 16 readable bytes at the IV. Null means that the key could not be fetched or the
// allocation failed.
packet_aes_ctx* newContext(const uint8_t* iv) {
    uint8_t key[MIRV_PACKET_KEY_LEN];
    if (mirv_get_packet_key(key) != 0) return nullptr;
    packet_aes_ctx* ctx = static_cast<packet_aes_ctx*>(ssystem_malloc(sizeof(packet_aes_ctx)));
    if (ctx) {
        // A 128-bit schedule fills 44 of the 60 words; the clearing gives the rest a defined
        // value.
        std::memset(ctx, 0, sizeof *ctx);
        aes_key_setup(key, ctx->schedule, kKeyBits);
        std::memcpy(ctx->iv, iv, PACKET_AES_IV_LEN);
    }
    // Reached with or without a context, so the raw key does not stay on the stack when the
    // allocation fails.
    explicit_bzero(key, sizeof key);
    return ctx;
}

// Decodes a line-breaking Base64 text into `out` when its decoded size is
// exactly `want`.
bool decodeExact(const char* text, uint8_t* out, size_t want) {
    if (!text) return false;
    const size_t len = std::strlen(text);
    // The size is asked first, so a text of the wrong length is refused before a byte reaches the
    // output.
    if (b64_decode(text, nullptr, len) != want) return false;
    return b64_decode(text, out, len) == want;
}

// Base64 of `data` into a zeroed buffer of `size` bytes, leaving its terminator.
bool encodeInto(const uint8_t* data, uint32_t len, char* text, uint32_t size) {
    // Equality is refused too: 24 characters need a size of 25, since the last zero byte of the
    // buffer serves as the terminator.
    if (b64_encode(data, nullptr, len, 1) >= size) return false;
    b64_encode(data, text, len, 1);
    return true;
}

// Decodes a user or password text into the working buffer, then decrypts it.
uint8_t* decodeAndDecrypt(packet_aes_ctx* ctx, const char* text, uint32_t* plainLen) {
    if (!text) return nullptr;
    const size_t len = std::strlen(text);
    const size_t size = b64_decode(text, nullptr, len);
    // Measured before decoding, so that the text cannot run past the working buffer, which holds
    // eight blocks.
    if (size > PACKET_AES_WORK_SIZE || size % AES_BLOCK_SIZE != 0) return nullptr;
    uint8_t work[PACKET_AES_WORK_SIZE];
    const size_t got = b64_decode(text, work, len);
    if (got % AES_BLOCK_SIZE != 0) return nullptr;
    // The returned buffer holds plain text; the caller wipes and frees it.
    return packet_aes_decrypt(ctx, work, static_cast<uint32_t>(got), plainLen);
}

}  // namespace

packet_aes_ctx* getencrypt_key(char* key_text) {
    if (!key_text) return nullptr;
    uint8_t iv[PACKET_AES_IV_LEN];
    if (utl_random_bytes(iv, sizeof iv) != 0) return nullptr;
    // Written before the context is made, so the text can be filled in although the result is
    // null.
    b64_encode(iv, key_text, sizeof iv, 1);
    return newContext(iv);
}

packet_aes_ctx* getdecrypt_key(const char* key_text) {
    uint8_t iv[PACKET_AES_IV_LEN];
    if (!decodeExact(key_text, iv, sizeof iv)) return nullptr;
    return newContext(iv);
}

packet_aes_ctx* packet_aes_create(const uint8_t* iv) { return iv ? newContext(iv) : nullptr; }

int packet_aes_free(packet_aes_ctx* ctx) {
    if (!ctx) return -1;
    // The first words of the schedule are the packet key itself, so they must be gone before the
    // memory is reused.
    explicit_bzero(ctx, sizeof *ctx);
    ssystem_free(ctx);
    return 0;
}

uint8_t* packet_aes_encrypt(packet_aes_ctx* ctx, const uint8_t* data, uint32_t len, uint32_t* out_len) {
    if (!ctx || !data || !out_len || len > kMaxPlain) return nullptr;
    // Whole blocks are encrypted straight from the caller's buffer, which spares a plain copy.
    if (len % AES_BLOCK_SIZE == 0) {
        uint8_t* out = static_cast<uint8_t*>(ssystem_malloc(len));
        if (!out) {
            SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "encrypt malloc err \n");
            return nullptr;
        }
        aes_encrypt_cbc(data, len, out, ctx->schedule, kKeyBits, ctx->iv);
        *out_len = len;
        return out;
    }
    const uint32_t size = padded(len);
    uint8_t* copy = static_cast<uint8_t*>(ssystem_malloc(size));
    if (!copy) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "encrypt malloc err \n");
        return nullptr;
    }
    // The zeros left behind the data are the padding: 20 bytes become 32 with 12 zeros. Nothing
    // records how many were added, so the receiver gets them with the plaintext.
    std::memset(copy, 0, size);
    std::memcpy(copy, data, len);
    uint8_t* out = static_cast<uint8_t*>(ssystem_malloc(size));
    if (!out) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "encrypt malloc err \n");
        freeWiped(copy, size);
        return nullptr;
    }
    aes_encrypt_cbc(copy, size, out, ctx->schedule, kKeyBits, ctx->iv);
    freeWiped(copy, size);
    *out_len = size;
    return out;
}

uint8_t* packet_aes_encrypt_ext(packet_aes_ctx* ctx, const uint8_t* const* data, const int32_t* len,
                                uint32_t total, uint32_t* out_len) {
    if (!ctx || !data || !len || !out_len || total > kMaxPlain) return nullptr;
    const uint32_t size = padded(total);
    uint8_t* gathered = static_cast<uint8_t*>(ssystem_malloc(size));
    if (!gathered) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "encrypt_ext malloc err \n");
        return nullptr;
    }
    std::memset(gathered, 0, size);
    uint32_t filled = 0;
    // With a total of 10 and lengths 6, 0 and 8, this takes 6, skips the empty piece, takes 4 of
    // the 8 and stops. The total bounds each copy, so the gathered buffer cannot overflow.
    for (int i = 0; i < PACKET_AES_EXT_PIECES && filled < total; ++i) {
        // The sign is tested before the casts below, where a negative length would turn into a
        // huge one.
        if (!data[i] || len[i] <= 0) continue;
        const uint32_t missing = total - filled;
        const uint32_t take = static_cast<uint32_t>(len[i]) < missing ? static_cast<uint32_t>(len[i]) : missing;
        std::memcpy(gathered + filled, data[i], take);
        filled += take;
    }
    uint8_t* out = static_cast<uint8_t*>(ssystem_malloc(size));
    if (!out) {
        freeWiped(gathered, size);
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "encrypt_ext malloc err \n");
        return nullptr;
    }
    aes_encrypt_cbc(gathered, size, out, ctx->schedule, kKeyBits, ctx->iv);
    freeWiped(gathered, size);
    *out_len = size;
    return out;
}

uint8_t* packet_aes_decrypt(packet_aes_ctx* ctx, const uint8_t* data, uint32_t len, uint32_t* out_len) {
    if (!ctx || !data || !out_len || len % AES_BLOCK_SIZE != 0) return nullptr;
    uint8_t* out = static_cast<uint8_t*>(ssystem_malloc(len));
    if (!out) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "decrypt malloc err \n");
        return nullptr;
    }
    aes_decrypt_cbc(data, len, out, ctx->schedule, kKeyBits, ctx->iv);
    *out_len = len;
    return out;
}

int getencrypt_user_pass(char* iv_text, const char* username, const char* password, char* user_text,
                         char* pass_text, uint32_t text_size) {
    uint8_t iv[PACKET_AES_IV_LEN];
    if (utl_random_bytes(iv, sizeof iv) != 0) return -1;
    // Made before the arguments are checked, so a failure here gives -1 even when a pointer is
    // null as well.
    packet_aes_ctx* ctx = newContext(iv);
    if (!ctx) return -1;
    if (!iv_text || !username || !password || !user_text || !pass_text) {
        packet_aes_free(ctx);
        return -2;
    }
    // From here on the IV text is filled in, even if a later step ends in -2.
    b64_encode(iv, iv_text, sizeof iv, 1);

    uint32_t userLen = 0, passLen = 0;
    uint8_t* user = packet_aes_encrypt(ctx, reinterpret_cast<const uint8_t*>(username),
                                       static_cast<uint32_t>(std::strlen(username)), &userLen);
    uint8_t* pass = packet_aes_encrypt(ctx, reinterpret_cast<const uint8_t*>(password),
                                       static_cast<uint32_t>(std::strlen(password)), &passLen);
    // Both texts are checked before either is written.
    bool ok = user && pass && b64_encode(user, nullptr, userLen, 1) < text_size &&
              b64_encode(pass, nullptr, passLen, 1) < text_size;
    if (ok) ok = encodeInto(user, userLen, user_text, text_size) && encodeInto(pass, passLen, pass_text, text_size);
    // These buffers hold ciphertext, so they go back without wiping.
    ssystem_free(user);
    ssystem_free(pass);
    packet_aes_free(ctx);
    return ok ? 0 : -2;
}

int getdecrypt_user_pass(const char* iv_text, const char* user_text, const char* pass_text, char* username,
                         char* password, uint32_t out_size) {
    uint8_t iv[PACKET_AES_IV_LEN] = {0};
    // The IV is a placeholder. The real one is decoded straight into the context below, before
    // anything is decrypted.
    packet_aes_ctx* ctx = newContext(iv);
    if (!ctx) return -1;
    int rc = -2;
    uint8_t* user = nullptr;
    uint8_t* pass = nullptr;
    uint32_t userLen = 0, passLen = 0;
    if (username && password && decodeExact(iv_text, ctx->iv, PACKET_AES_IV_LEN)) {
        user = decodeAndDecrypt(ctx, user_text, &userLen);
        pass = decodeAndDecrypt(ctx, pass_text, &passLen);
        // Each output keeps a byte for the caller's terminator.
        if (user && pass && userLen < out_size && passLen < out_size) {
            // The lengths include the padding, so a three-letter name still takes 16 bytes and
            // needs an output of at least 17.
            std::memcpy(username, user, userLen);
            std::memcpy(password, pass, passLen);
            rc = 0;
        }
    }
    // Wiped on every outcome, also when only one of the two texts could be decrypted.
    if (user) {
        explicit_bzero(user, userLen);
        ssystem_free(user);
    }
    if (pass) {
        explicit_bzero(pass, passLen);
        ssystem_free(pass);
    }
    packet_aes_free(ctx);
    return rc;
}
