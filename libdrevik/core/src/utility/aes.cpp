/*
 * Runs the AES modes by turning a key schedule back into its raw key and handing that to aes_core.
 * A schedule comes from aes_key_setup; each later call checks its arguments, builds a ScheduleKey
 * on the stack, passes its bytes and length to the core and wipes it on return. No state survives
 * between calls, so IVs, counters and nonces are the caller's to manage.
 */
#include "utility/aes.h"

#include <cstring>

#include "aes_core.h"

namespace {

// Key words of a key size, as the block operations pick their rounds: up to
// 128 bits 4 (10 rounds), up to 192 bits 6 (12), above 8 (14).
int keyWordsFor(int keysize) {
    // A size of 160 gives 6 words here, whereas aes_key_setup accepts the three exact sizes only.
    if (keysize <= 128) return 4;
    if (keysize <= 192) return 6;
    return 8;
}

// The key a schedule was expanded from: its first words.
struct ScheduleKey {
    // The length is in bytes: 4, 6 or 8 words give 16, 24 or 32, the last filling the whole array.
    ScheduleKey(const uint32_t* schedule, int keysize) : len(4u * static_cast<size_t>(keyWordsFor(keysize))) {
        aes_core::key_of_schedule(schedule, keyWordsFor(keysize), bytes);
    }
    // Runs on every return path of the callers. explicit_bzero is used because a plain memset on a
    // dying object may be optimised away.
    ~ScheduleKey() { explicit_bzero(bytes, sizeof bytes); }
    ScheduleKey(const ScheduleKey&) = delete;
    ScheduleKey& operator=(const ScheduleKey&) = delete;

    uint8_t bytes[32];
    size_t len;
};

// True when the two half-open ranges share a byte. Buffers that merely touch do not count, and
// neither does a length of 0.
bool overlaps(const uint8_t* a, const uint8_t* b, size_t len) { return a < b + len && b < a + len; }

// The argument check shared by both CCM directions. Associated data may be null only when its
// length is 0; the nonce is required.
bool ccmLimits(uint32_t payloadLen, const uint8_t* assoc, uint32_t assocLen, const uint8_t* nonce,
               uint32_t nonceLen, uint32_t tagLen) {
    const bool validTag = tagLen >= 4 && tagLen <= 16 && tagLen % 2 == 0;
    // In CCM the nonce and the length field share 15 bytes, so a 13-byte nonce leaves 2 for the
    // length.
    const bool validNonce = nonceLen >= 7 && nonceLen <= 13;
    if (!validTag || !validNonce || !nonce) return false;
    if (assocLen > AES_CCM_MAX_ASSOC || (assocLen && !assoc)) return false;
    // The length field carries 16 bits only; a longer payload would be framed wrongly.
    return payloadLen <= AES_CCM_MAX_PAYLOAD;
}

}  // namespace

void aes_key_setup(const uint8_t* key, uint32_t* w, int keysize) {
    int nk;
    switch (keysize) {
    case 128: nk = 4; break;
    case 192: nk = 6; break;
    case 256: nk = 8; break;
    default: return;
    }
    if (!key || !w) return;
    aes_core::expand_key(key, nk, w);
}

void aes_encrypt_block(const uint8_t* in, uint8_t* out, const uint32_t* w, int keysize) {
    if (!in || !out || !w) return;
    const ScheduleKey key(w, keysize);
    aes_core::ecb(key.bytes, key.len, true, in, out, AES_BLOCK_SIZE);
}

void aes_decrypt_block(const uint8_t* in, uint8_t* out, const uint32_t* w, int keysize) {
    if (!in || !out || !w) return;
    const ScheduleKey key(w, keysize);
    aes_core::ecb(key.bytes, key.len, false, in, out, AES_BLOCK_SIZE);
}

int aes_encrypt_cbc(const uint8_t* in, size_t len, uint8_t* out, const uint32_t* w, int keysize,
                    const uint8_t* iv) {
    // The order matters: a length of 20 fails, and a length of 0 succeeds before the pointers are
    // looked at, so empty input may come with null buffers.
    if (len % AES_BLOCK_SIZE != 0) return 0;
    if (len == 0) return 1;
    if (!in || !out || !w || !iv) return 0;
    const ScheduleKey key(w, keysize);
    return aes_core::cbc(key.bytes, key.len, true, iv, in, out, len) ? 1 : 0;
}

int aes_decrypt_cbc(const uint8_t* in, size_t len, uint8_t* out, const uint32_t* w, int keysize,
                    const uint8_t* iv) {
    if (len % AES_BLOCK_SIZE != 0) return 0;
    if (len == 0) return 1;
    if (!in || !out || !w || !iv) return 0;
    const ScheduleKey key(w, keysize);
    return aes_core::cbc(key.bytes, key.len, false, iv, in, out, len) ? 1 : 0;
}

int aes_cbc_mac(const uint8_t* in, size_t len, uint8_t* mac, const uint32_t* w, int keysize, const uint8_t* iv) {
    // Empty input is no shortcut here: the output, schedule and IV must still be given, and the
    // core is called with length 0.
    if (len % AES_BLOCK_SIZE != 0 || !mac || !w || !iv || (len && !in)) return 0;
    const ScheduleKey key(w, keysize);
    return aes_core::cbc_mac(key.bytes, key.len, iv, in, len, mac) ? 1 : 0;
}

void aes_crypt_ctr(const uint8_t* in, size_t len, uint8_t* out, const uint32_t* w, int keysize,
                   const uint8_t* counter) {
    if (!in || !out || !w || !counter) return;
    const ScheduleKey key(w, keysize);
    // The cipher takes the same buffer or two apart; a partial overlap goes
    // through the output first.
    if (in != out && overlaps(in, out, len)) {
        // memmove copes with the overlap, after which the cipher runs in place on the output. The
        // part of the input that the output covers is overwritten.
        std::memmove(out, in, len);
        in = out;
    }
    aes_core::ctr(key.bytes, key.len, counter, in, out, len);
}

int aes_encrypt_ccm(const uint8_t* payload, uint32_t payload_len, const uint8_t* assoc, uint32_t assoc_len,
                    const uint8_t* nonce, uint32_t nonce_len, uint32_t tag_len, uint8_t* out, uint32_t* out_len,
                    const uint32_t* w, int keysize) {
    if (!ccmLimits(payload_len, assoc, assoc_len, nonce, nonce_len, tag_len)) return 0;
    if (!out || !out_len || !w || (payload_len && !payload)) return 0;
    const ScheduleKey key(w, keysize);
    // The output length is set only after success, so on failure the caller's value stays as it
    // was.
    if (!aes_core::ccm_encrypt(key.bytes, key.len, nonce, nonce_len, assoc, assoc_len, payload, payload_len, tag_len,
                               out))
        return 0;
    *out_len = payload_len + tag_len;
    return 1;
}

int aes_decrypt_ccm(const uint8_t* in, uint32_t in_len, const uint8_t* assoc, uint32_t assoc_len,
                    const uint8_t* nonce, uint32_t nonce_len, uint32_t tag_len, uint8_t* plaintext,
                    uint32_t* plaintext_len, int* auth, const uint32_t* w, int keysize) {
    // Checked before the subtraction, which is unsigned and would wrap. An input of 20 with a tag
    // of 8 leaves 12; an input equal to the tag, an empty payload, is refused.
    if (!in || in_len <= tag_len) return 0;
    const uint32_t payloadLen = in_len - tag_len;
    if (!ccmLimits(payloadLen, assoc, assoc_len, nonce, nonce_len, tag_len)) return 0;
    if (!plaintext || !plaintext_len || !w) return 0;
    const ScheduleKey key(w, keysize);
    *plaintext_len = payloadLen;
    if (!auth) {
        // Without a place for the verdict the tag is not looked at.
        return aes_core::ccm_decrypt_unchecked(key.bytes, key.len, nonce, nonce_len, in, payloadLen, plaintext) ? 1
                                                                                                                 : 0;
    }
    // A mismatch is a completed call and returns 1 like a match, so a caller has to read the
    // verdict as well as the result.
    switch (aes_core::ccm_decrypt(key.bytes, key.len, nonce, nonce_len, assoc, assoc_len, in, payloadLen, tag_len,
                                  plaintext)) {
    case aes_core::TagCheck::Match:
        *auth = 1;
        return 1;
    case aes_core::TagCheck::Mismatch:
        *auth = 0;
        return 1;
    case aes_core::TagCheck::Failed:
        break;
    }
    // The core may have stopped part way, so whatever it wrote is cleared.
    std::memset(plaintext, 0, payloadLen);
    *auth = 0;
    return 0;
}
