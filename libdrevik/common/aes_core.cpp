#include "aes_core.h"

#include <openssl/evp.h>

#include <climits>
#include <cstring>

#include "ostrel/crypto_guard.h"
#include "utl_aes_tables.h"

namespace aes_core {

namespace {

enum class Mode { Ecb, Cbc, Ctr, Ccm };

const EVP_CIPHER* cipher_for(Mode mode, size_t key_len) {
    const int size = key_len == 16 ? 0 : key_len == 24 ? 1 : key_len == 32 ? 2 : -1;
    if (size < 0) return nullptr;
    switch (mode) {
    case Mode::Ecb:
        return size == 0 ? EVP_aes_128_ecb() : size == 1 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
    case Mode::Cbc:
        return size == 0 ? EVP_aes_128_cbc() : size == 1 ? EVP_aes_192_cbc() : EVP_aes_256_cbc();
    case Mode::Ctr:
        return size == 0 ? EVP_aes_128_ctr() : size == 1 ? EVP_aes_192_ctr() : EVP_aes_256_ctr();
    case Mode::Ccm:
        return size == 0 ? EVP_aes_128_ccm() : size == 1 ? EVP_aes_192_ccm() : EVP_aes_256_ccm();
    }
    return nullptr;
}

// One cipher context per thread, reused from call to call: making one per
// call would cost more than the cipher on short messages.
struct ThreadContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // A thread that ends while the process exits leaves OpenSSL alone.
    ~ThreadContext() {
        if (!ostrel::CryptoUse::exiting()) EVP_CIPHER_CTX_free(ctx);
    }
};

EVP_CIPHER_CTX* thread_context() {
    thread_local ThreadContext context;
    return context.ctx;
}

// The thread's context set up for one operation; reset (the key schedule
// wiped) when it ends.
class Operation {
public:
    Operation(Mode mode, size_t key_len, const uint8_t* key, const uint8_t* iv, bool encrypt) {
        const EVP_CIPHER* cipher = cipher_for(mode, key_len);
        ctx_ = use_.ok() ? thread_context() : nullptr;
        ok_ = ctx_ != nullptr && cipher != nullptr &&
              EVP_CipherInit_ex(ctx_, cipher, nullptr, key, iv, encrypt ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx_, 0) == 1;
    }
    // CCM: the nonce and tag lengths (and, to decrypt, the tag) go in before
    // the key.
    Operation(size_t key_len, size_t nonce_len, size_t tag_len, const uint8_t* tag, bool encrypt) {
        const EVP_CIPHER* cipher = cipher_for(Mode::Ccm, key_len);
        ctx_ = use_.ok() ? thread_context() : nullptr;
        ok_ = ctx_ != nullptr && cipher != nullptr &&
              EVP_CipherInit_ex(ctx_, cipher, nullptr, nullptr, nullptr, encrypt ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_AEAD_SET_IVLEN, static_cast<int>(nonce_len), nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_AEAD_SET_TAG, static_cast<int>(tag_len),
                                  const_cast<uint8_t*>(tag)) == 1;
    }
    ~Operation() {
        if (ctx_ != nullptr) EVP_CIPHER_CTX_reset(ctx_);
    }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    bool ok() const { return ok_; }
    EVP_CIPHER_CTX* ctx() const { return ctx_; }

    // Runs len bytes through the cipher, in steps EVP can count.
    bool update(const uint8_t* in, uint8_t* out, size_t len) {
        constexpr size_t kStep = size_t{1} << 30;  // a multiple of the block, below INT_MAX
        while (ok_ && len > 0) {
            const size_t n = len < kStep ? len : kStep;
            int written = 0;
            ok_ = EVP_CipherUpdate(ctx_, out, &written, in, static_cast<int>(n)) == 1 &&
                  static_cast<size_t>(written) == n;
            in += n;
            out += n;
            len -= n;
        }
        return ok_;
    }

private:
    ostrel::CryptoUse use_;  // first: it outlives the reset in the destructor
    EVP_CIPHER_CTX* ctx_ = nullptr;
    bool ok_ = false;
};

bool run(Mode mode, const uint8_t* key, size_t key_len, bool encrypt, const uint8_t* iv, const uint8_t* in,
         uint8_t* out, size_t len) {
    if (len == 0) return true;
    if (key == nullptr || in == nullptr || out == nullptr) return false;
    Operation op(mode, key_len, key, iv, encrypt);
    return op.ok() && op.update(in, out, len);
}

uint32_t sub_word(uint32_t w) {
    return (uint32_t{aes_tables::sub(static_cast<uint8_t>(w >> 24))} << 24) |
           (uint32_t{aes_tables::sub(static_cast<uint8_t>(w >> 16))} << 16) |
           (uint32_t{aes_tables::sub(static_cast<uint8_t>(w >> 8))} << 8) | aes_tables::sub(static_cast<uint8_t>(w));
}

// The first counter block of CCM (SP 800-38C A.3): flags q - 1, the nonce,
// the counter in the last q bytes.
void ccm_counter_block(const uint8_t* nonce, size_t nonce_len, uint8_t block[kBlock]) {
    std::memset(block, 0, kBlock);
    block[0] = static_cast<uint8_t>(15 - nonce_len - 1);
    std::memcpy(block + 1, nonce, nonce_len);
}

// CCM states the payload length before the associated data and the payload.
bool ccm_lengths_and_assoc(EVP_CIPHER_CTX* ctx, const uint8_t* assoc, size_t assoc_len, size_t payload_len) {
    int n = 0;
    if (payload_len > INT_MAX || assoc_len > INT_MAX) return false;
    if (EVP_CipherUpdate(ctx, nullptr, &n, nullptr, static_cast<int>(payload_len)) != 1) return false;
    return assoc_len == 0 || EVP_CipherUpdate(ctx, nullptr, &n, assoc, static_cast<int>(assoc_len)) == 1;
}

}  // namespace

void expand_key(const uint8_t* key, int nk, uint32_t* w) {
    const int words = 4 * (nk + 7);
    for (int i = 0; i < nk; ++i)
        w[i] = (uint32_t{key[4 * i]} << 24) | (uint32_t{key[4 * i + 1]} << 16) | (uint32_t{key[4 * i + 2]} << 8) |
               key[4 * i + 3];
    for (int i = nk; i < words; ++i) {
        uint32_t t = w[i - 1];
        if (i % nk == 0)
            t = sub_word((t << 8) | (t >> 24)) ^ (uint32_t{aes_tables::kTables.rcon[i / nk - 1]} << 24);
        else if (nk > 6 && i % nk == 4)
            t = sub_word(t);
        w[i] = w[i - nk] ^ t;
    }
}

void key_of_schedule(const uint32_t* w, int nk, uint8_t* key) {
    for (int i = 0; i < nk; ++i) {
        key[4 * i] = static_cast<uint8_t>(w[i] >> 24);
        key[4 * i + 1] = static_cast<uint8_t>(w[i] >> 16);
        key[4 * i + 2] = static_cast<uint8_t>(w[i] >> 8);
        key[4 * i + 3] = static_cast<uint8_t>(w[i]);
    }
}

bool ecb(const uint8_t* key, size_t key_len, bool encrypt, const uint8_t* in, uint8_t* out, size_t len) {
    if (len % kBlock != 0) return false;
    return run(Mode::Ecb, key, key_len, encrypt, nullptr, in, out, len);
}

bool cbc(const uint8_t* key, size_t key_len, bool encrypt, const uint8_t* iv, const uint8_t* in, uint8_t* out,
         size_t len) {
    if (len % kBlock != 0 || iv == nullptr) return false;
    return run(Mode::Cbc, key, key_len, encrypt, iv, in, out, len);
}

bool cbc_mac(const uint8_t* key, size_t key_len, const uint8_t* iv, const uint8_t* in, size_t len, uint8_t* mac) {
    if (len % kBlock != 0 || iv == nullptr || mac == nullptr || (len > 0 && in == nullptr)) return false;
    if (len == 0) {
        std::memcpy(mac, iv, kBlock);
        return true;
    }
    // Only the last block is wanted: the chain runs through a small scratch.
    uint8_t scratch[1024];
    Operation op(Mode::Cbc, key_len, key, iv, true);
    for (size_t off = 0; op.ok() && off < len; off += sizeof scratch) {
        const size_t n = len - off < sizeof scratch ? len - off : sizeof scratch;
        if (op.update(in + off, scratch, n) && off + n == len) std::memcpy(mac, scratch + n - kBlock, kBlock);
    }
    explicit_bzero(scratch, sizeof scratch);
    return op.ok();
}

bool ctr(const uint8_t* key, size_t key_len, const uint8_t* counter, const uint8_t* in, uint8_t* out, size_t len) {
    if (counter == nullptr) return false;
    return run(Mode::Ctr, key, key_len, true, counter, in, out, len);
}

void counter_add(uint8_t* counter, uint64_t blocks) {
    for (int i = kBlock - 1; i >= 0 && blocks != 0; --i) {
        const uint64_t sum = counter[i] + (blocks & 0xFF);
        counter[i] = static_cast<uint8_t>(sum);
        blocks = (blocks >> 8) + (sum >> 8);
    }
}

bool ccm_encrypt(const uint8_t* key, size_t key_len, const uint8_t* nonce, size_t nonce_len, const uint8_t* assoc,
                 size_t assoc_len, const uint8_t* payload, size_t payload_len, size_t tag_len, uint8_t* out) {
    if (key == nullptr || nonce == nullptr || out == nullptr || (assoc_len > 0 && assoc == nullptr)) return false;
    Operation op(key_len, nonce_len, tag_len, nullptr, true);
    if (!op.ok() || EVP_CipherInit_ex(op.ctx(), nullptr, nullptr, key, nonce, 1) != 1) return false;
    if (!ccm_lengths_and_assoc(op.ctx(), assoc, assoc_len, payload_len)) return false;
    // The payload goes through even when it is empty: that call makes the tag.
    static const uint8_t kNothing = 0;
    int n = 0;
    if (EVP_CipherUpdate(op.ctx(), out, &n, payload_len > 0 ? payload : &kNothing, static_cast<int>(payload_len)) != 1)
        return false;
    if (EVP_CipherFinal_ex(op.ctx(), out + payload_len, &n) != 1) return false;
    return EVP_CIPHER_CTX_ctrl(op.ctx(), EVP_CTRL_AEAD_GET_TAG, static_cast<int>(tag_len), out + payload_len) == 1;
}

TagCheck ccm_decrypt(const uint8_t* key, size_t key_len, const uint8_t* nonce, size_t nonce_len,
                     const uint8_t* assoc, size_t assoc_len, const uint8_t* in, size_t payload_len, size_t tag_len,
                     uint8_t* plaintext) {
    if (key == nullptr || nonce == nullptr || in == nullptr || plaintext == nullptr || payload_len == 0 ||
        (assoc_len > 0 && assoc == nullptr))
        return TagCheck::Failed;
    Operation op(key_len, nonce_len, tag_len, in + payload_len, false);
    if (!op.ok() || EVP_CipherInit_ex(op.ctx(), nullptr, nullptr, key, nonce, 0) != 1) return TagCheck::Failed;
    if (!ccm_lengths_and_assoc(op.ctx(), assoc, assoc_len, payload_len)) return TagCheck::Failed;
    int n = 0;
    // For CCM the tag is checked in this call: it fails on a mismatch.
    const bool match = EVP_CipherUpdate(op.ctx(), plaintext, &n, in, static_cast<int>(payload_len)) == 1;
    if (match) return TagCheck::Match;
    std::memset(plaintext, 0, payload_len);
    return TagCheck::Mismatch;
}

bool ccm_decrypt_unchecked(const uint8_t* key, size_t key_len, const uint8_t* nonce, size_t nonce_len,
                           const uint8_t* in, size_t payload_len, uint8_t* plaintext) {
    uint8_t counter[kBlock];
    ccm_counter_block(nonce, nonce_len, counter);
    counter_add(counter, 1);  // counter 0 encrypts the tag
    return ctr(key, key_len, counter, in, plaintext, payload_len);
}

}  // namespace aes_core
