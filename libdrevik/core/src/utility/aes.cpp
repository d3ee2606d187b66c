#include "utility/aes.h"

#include <cstdlib>
#include <cstring>

#include "utl_aes_tables.h"

namespace {

using aes_tables::kTables;

int roundsFor(int keysize) {
    if (keysize <= 128) return 10;
    if (keysize <= 192) return 12;
    return 14;
}

uint32_t subWord(uint32_t w) {
    return (uint32_t{aes_tables::sub(static_cast<uint8_t>(w >> 24))} << 24) |
           (uint32_t{aes_tables::sub(static_cast<uint8_t>(w >> 16))} << 16) |
           (uint32_t{aes_tables::sub(static_cast<uint8_t>(w >> 8))} << 8) | aes_tables::sub(static_cast<uint8_t>(w));
}

// Byte r + 4c of the state is row r, column c; round key word c of a round
// holds column c big-endian.
void addRoundKey(uint8_t* s, const uint32_t* w) {
    for (int c = 0; c < 4; ++c) {
        s[4 * c + 0] ^= static_cast<uint8_t>(w[c] >> 24);
        s[4 * c + 1] ^= static_cast<uint8_t>(w[c] >> 16);
        s[4 * c + 2] ^= static_cast<uint8_t>(w[c] >> 8);
        s[4 * c + 3] ^= static_cast<uint8_t>(w[c]);
    }
}

void subShift(uint8_t* s) {
    uint8_t t[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) t[r + 4 * c] = aes_tables::sub(s[r + 4 * ((c + r) & 3)]);
    std::memcpy(s, t, 16);
}

void invSubShift(uint8_t* s) {
    uint8_t t[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) t[r + 4 * ((c + r) & 3)] = aes_tables::inv_sub(s[r + 4 * c]);
    std::memcpy(s, t, 16);
}

void mixColumns(uint8_t* s) {
    using namespace aes_tables;
    for (int c = 0; c < 4; ++c) {
        uint8_t* a = s + 4 * c;
        const uint8_t a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
        a[0] = static_cast<uint8_t>(kTables.mul[a0][MUL2] ^ kTables.mul[a1][MUL3] ^ a2 ^ a3);
        a[1] = static_cast<uint8_t>(a0 ^ kTables.mul[a1][MUL2] ^ kTables.mul[a2][MUL3] ^ a3);
        a[2] = static_cast<uint8_t>(a0 ^ a1 ^ kTables.mul[a2][MUL2] ^ kTables.mul[a3][MUL3]);
        a[3] = static_cast<uint8_t>(kTables.mul[a0][MUL3] ^ a1 ^ a2 ^ kTables.mul[a3][MUL2]);
    }
}

void invMixColumns(uint8_t* s) {
    using namespace aes_tables;
    for (int c = 0; c < 4; ++c) {
        uint8_t* a = s + 4 * c;
        const uint8_t a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
        a[0] = static_cast<uint8_t>(kTables.mul[a0][MUL14] ^ kTables.mul[a1][MUL11] ^ kTables.mul[a2][MUL13] ^
                                    kTables.mul[a3][MUL9]);
        a[1] = static_cast<uint8_t>(kTables.mul[a0][MUL9] ^ kTables.mul[a1][MUL14] ^ kTables.mul[a2][MUL11] ^
                                    kTables.mul[a3][MUL13]);
        a[2] = static_cast<uint8_t>(kTables.mul[a0][MUL13] ^ kTables.mul[a1][MUL9] ^ kTables.mul[a2][MUL14] ^
                                    kTables.mul[a3][MUL11]);
        a[3] = static_cast<uint8_t>(kTables.mul[a0][MUL11] ^ kTables.mul[a1][MUL13] ^ kTables.mul[a2][MUL9] ^
                                    kTables.mul[a3][MUL14]);
    }
}

void xorBlock(uint8_t* dst, const uint8_t* src) {
    for (int i = 0; i < AES_BLOCK_SIZE; ++i) dst[i] ^= src[i];
}

void incrementCounter(uint8_t* ctr) {
    for (int i = AES_BLOCK_SIZE - 1; i >= 0; --i)
        if (++ctr[i] != 0) break;
}

bool validTag(uint32_t t) { return t >= 4 && t <= 16 && t % 2 == 0; }
bool validNonce(uint32_t n) { return n >= 7 && n <= 13; }

// Counter block i of CCM: flags q - 1, the nonce, then i in the last q bytes.
void counterBlock(uint8_t* a, const uint8_t* nonce, uint32_t nonceLen) {
    std::memset(a, 0, AES_BLOCK_SIZE);
    a[0] = static_cast<uint8_t>(15 - nonceLen - 1);
    std::memcpy(a + 1, nonce, nonceLen);
}

// The tag over B0, the associated data and the payload, cut to tagLen.
bool ccmTag(const uint8_t* payload, uint32_t payloadLen, const uint8_t* assoc, uint32_t assocLen,
            const uint8_t* nonce, uint32_t nonceLen, uint32_t tagLen, uint8_t* tag, const uint32_t* schedule,
            int keysize) {
    const size_t room = size_t{payloadLen} + assocLen + 48;
    uint8_t* buf = static_cast<uint8_t*>(std::calloc(room, 1));
    if (!buf) return false;
    size_t n = 0;
    buf[0] = static_cast<uint8_t>((assocLen ? 0x40 : 0) | (((tagLen - 2) / 2) << 3) | (15 - nonceLen - 1));
    std::memcpy(buf + 1, nonce, nonceLen);
    // Only the low 16 bits of the length field are written.
    buf[14] = static_cast<uint8_t>(payloadLen >> 8);
    buf[15] = static_cast<uint8_t>(payloadLen);
    n = AES_BLOCK_SIZE;
    if (assocLen) {
        buf[n] = static_cast<uint8_t>(assocLen >> 8);
        buf[n + 1] = static_cast<uint8_t>(assocLen);
        std::memcpy(buf + n + 2, assoc, assocLen);
        n += (2 + assocLen + 15) / 16 * 16;
    }
    if (payloadLen) std::memcpy(buf + n, payload, payloadLen);
    n += (size_t{payloadLen} + 15) / 16 * 16;
    const uint8_t zero[AES_BLOCK_SIZE] = {0};
    uint8_t mac[AES_BLOCK_SIZE];
    aes_cbc_mac(buf, n, mac, schedule, keysize, zero);
    // The blocks hold the plain payload.
    explicit_bzero(buf, room);
    std::free(buf);
    std::memcpy(tag, mac, tagLen);
    explicit_bzero(mac, sizeof mac);
    return true;
}

bool ccmLimits(uint32_t payloadLen, const uint8_t* assoc, uint32_t assocLen, const uint8_t* nonce,
               uint32_t nonceLen, uint32_t tagLen) {
    if (!validTag(tagLen) || !validNonce(nonceLen) || !nonce) return false;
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
    const int words = 4 * (nk + 7);
    for (int i = 0; i < nk; ++i)
        w[i] = (uint32_t{key[4 * i]} << 24) | (uint32_t{key[4 * i + 1]} << 16) | (uint32_t{key[4 * i + 2]} << 8) |
               key[4 * i + 3];
    for (int i = nk; i < words; ++i) {
        uint32_t t = w[i - 1];
        if (i % nk == 0) t = subWord((t << 8) | (t >> 24)) ^ (uint32_t{kTables.rcon[i / nk - 1]} << 24);
        else if (nk > 6 && i % nk == 4) t = subWord(t);
        w[i] = w[i - nk] ^ t;
    }
}

void aes_encrypt_block(const uint8_t* in, uint8_t* out, const uint32_t* w, int keysize) {
    const int nr = roundsFor(keysize);
    uint8_t s[16];
    std::memcpy(s, in, 16);
    addRoundKey(s, w);
    for (int round = 1; round < nr; ++round) {
        subShift(s);
        mixColumns(s);
        addRoundKey(s, w + 4 * round);
    }
    subShift(s);
    addRoundKey(s, w + 4 * nr);
    std::memcpy(out, s, 16);
}

void aes_decrypt_block(const uint8_t* in, uint8_t* out, const uint32_t* w, int keysize) {
    const int nr = roundsFor(keysize);
    uint8_t s[16];
    std::memcpy(s, in, 16);
    addRoundKey(s, w + 4 * nr);
    for (int round = nr - 1; round > 0; --round) {
        invSubShift(s);
        addRoundKey(s, w + 4 * round);
        invMixColumns(s);
    }
    invSubShift(s);
    addRoundKey(s, w);
    std::memcpy(out, s, 16);
}

int aes_encrypt_cbc(const uint8_t* in, size_t len, uint8_t* out, const uint32_t* w, int keysize,
                    const uint8_t* iv) {
    if (len % AES_BLOCK_SIZE != 0) return 0;
    if (len == 0) return 1;
    if (!in || !out || !w || !iv) return 0;
    uint8_t chain[AES_BLOCK_SIZE];
    std::memcpy(chain, iv, AES_BLOCK_SIZE);
    for (size_t off = 0; off < len; off += AES_BLOCK_SIZE) {
        uint8_t block[AES_BLOCK_SIZE];
        std::memcpy(block, in + off, AES_BLOCK_SIZE);
        xorBlock(block, chain);
        aes_encrypt_block(block, chain, w, keysize);
        std::memcpy(out + off, chain, AES_BLOCK_SIZE);
    }
    return 1;
}

int aes_decrypt_cbc(const uint8_t* in, size_t len, uint8_t* out, const uint32_t* w, int keysize,
                    const uint8_t* iv) {
    if (len % AES_BLOCK_SIZE != 0) return 0;
    if (len == 0) return 1;
    if (!in || !out || !w || !iv) return 0;
    uint8_t chain[AES_BLOCK_SIZE];
    std::memcpy(chain, iv, AES_BLOCK_SIZE);
    for (size_t off = 0; off < len; off += AES_BLOCK_SIZE) {
        uint8_t cipher[AES_BLOCK_SIZE];
        uint8_t plain[AES_BLOCK_SIZE];
        std::memcpy(cipher, in + off, AES_BLOCK_SIZE);
        aes_decrypt_block(cipher, plain, w, keysize);
        xorBlock(plain, chain);
        std::memcpy(out + off, plain, AES_BLOCK_SIZE);
        std::memcpy(chain, cipher, AES_BLOCK_SIZE);
    }
    return 1;
}

int aes_cbc_mac(const uint8_t* in, size_t len, uint8_t* mac, const uint32_t* w, int keysize, const uint8_t* iv) {
    if (len % AES_BLOCK_SIZE != 0 || !mac || !w || !iv || (len && !in)) return 0;
    uint8_t chain[AES_BLOCK_SIZE];
    std::memcpy(chain, iv, AES_BLOCK_SIZE);
    for (size_t off = 0; off < len; off += AES_BLOCK_SIZE) {
        xorBlock(chain, in + off);
        aes_encrypt_block(chain, chain, w, keysize);
    }
    std::memcpy(mac, chain, AES_BLOCK_SIZE);
    return 1;
}

void aes_crypt_ctr(const uint8_t* in, size_t len, uint8_t* out, const uint32_t* w, int keysize,
                   const uint8_t* counter) {
    if (!in || !out || !w || !counter) return;
    if (in != out) std::memmove(out, in, len);
    uint8_t ctr[AES_BLOCK_SIZE];
    std::memcpy(ctr, counter, AES_BLOCK_SIZE);
    for (size_t off = 0; off < len; off += AES_BLOCK_SIZE) {
        uint8_t stream[AES_BLOCK_SIZE];
        aes_encrypt_block(ctr, stream, w, keysize);
        const size_t n = len - off < AES_BLOCK_SIZE ? len - off : size_t{AES_BLOCK_SIZE};
        for (size_t i = 0; i < n; ++i) out[off + i] ^= stream[i];
        incrementCounter(ctr);
    }
}

int aes_encrypt_ccm(const uint8_t* payload, uint32_t payload_len, const uint8_t* assoc, uint32_t assoc_len,
                    const uint8_t* nonce, uint32_t nonce_len, uint32_t tag_len, uint8_t* out, uint32_t* out_len,
                    const uint32_t* w, int keysize) {
    if (!ccmLimits(payload_len, assoc, assoc_len, nonce, nonce_len, tag_len)) return 0;
    if (!out || !out_len || !w || (payload_len && !payload)) return 0;
    uint8_t tag[AES_BLOCK_SIZE];
    if (!ccmTag(payload, payload_len, assoc, assoc_len, nonce, nonce_len, tag_len, tag, w, keysize)) return 0;
    uint8_t ctr[AES_BLOCK_SIZE];
    counterBlock(ctr, nonce, nonce_len);
    uint8_t s0[AES_BLOCK_SIZE];
    aes_encrypt_block(ctr, s0, w, keysize);
    incrementCounter(ctr);
    if (payload_len) aes_crypt_ctr(payload, payload_len, out, w, keysize, ctr);
    for (uint32_t i = 0; i < tag_len; ++i) out[payload_len + i] = static_cast<uint8_t>(tag[i] ^ s0[i]);
    *out_len = payload_len + tag_len;
    return 1;
}

int aes_decrypt_ccm(const uint8_t* in, uint32_t in_len, const uint8_t* assoc, uint32_t assoc_len,
                    const uint8_t* nonce, uint32_t nonce_len, uint32_t tag_len, uint8_t* plaintext,
                    uint32_t* plaintext_len, int* auth, const uint32_t* w, int keysize) {
    if (!in || in_len <= tag_len) return 0;
    const uint32_t payloadLen = in_len - tag_len;
    if (!ccmLimits(payloadLen, assoc, assoc_len, nonce, nonce_len, tag_len)) return 0;
    if (!plaintext || !plaintext_len || !w) return 0;
    uint8_t ctr[AES_BLOCK_SIZE];
    counterBlock(ctr, nonce, nonce_len);
    uint8_t s0[AES_BLOCK_SIZE];
    aes_encrypt_block(ctr, s0, w, keysize);
    incrementCounter(ctr);
    aes_crypt_ctr(in, payloadLen, plaintext, w, keysize, ctr);
    *plaintext_len = payloadLen;
    if (auth) {
        uint8_t tag[AES_BLOCK_SIZE];
        if (!ccmTag(plaintext, payloadLen, assoc, assoc_len, nonce, nonce_len, tag_len, tag, w, keysize)) {
            std::memset(plaintext, 0, payloadLen);
            *auth = 0;
            return 0;  // no working buffer
        }
        uint8_t diff = 0;
        for (uint32_t i = 0; i < tag_len; ++i) diff |= static_cast<uint8_t>(tag[i] ^ s0[i] ^ in[payloadLen + i]);
        *auth = diff == 0 ? 1 : 0;
        if (diff) std::memset(plaintext, 0, payloadLen);
    }
    return 1;
}
