/*
 * Converts search messages between a header with payload and their bytes, and encrypts or decrypts
 * payloads. The header is written and read field by field in little-endian order, so neither
 * struct padding nor the host's byte order reaches the wire. Both cipher directions run through
 * one routine that takes the key from the settings and the IV from the tick t, so both ends need
 * the same t. Building a message does not encrypt: the caller encrypts first and passes the
 * result, whose size then becomes the header's length. No state is kept between calls.
 */
#include "sadp_wire.h"

#include <openssl/evp.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "ostrel/settings.h"

namespace fake_drevik {

namespace {

void putU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void putU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void putU64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// AES-128 reads exactly 16 bytes through the key pointer, so a longer setting is cut and a shorter
// one filled with zeros.
std::vector<uint8_t> libraryKey() {
    std::vector<uint8_t> key = ostrel::settings::bytes("drevik_password_key");
    key.resize(16);
    return key;
}

bool runCipher(bool encrypt, uint64_t t, const uint8_t* in, size_t len, std::vector<uint8_t>* out) {
    std::vector<uint8_t> key = libraryKey();
    std::vector<uint8_t> iv = sadpIv(t);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1) {
        return false;
    }
    // Padding adds up to a whole block: 16 plain bytes become 32, and none become 16.
    out->assign(len + 32, 0);
    int n = 0;
    int tail = 0;
    if (EVP_CipherUpdate(ctx.get(), out->data(), &n, in, static_cast<int>(len)) != 1) return false;
    // Decrypting checks the padding here, so a length that is not a multiple of 16 fails. After a
    // failure *out still holds scratch bytes and must be ignored.
    if (EVP_CipherFinal_ex(ctx.get(), out->data() + n, &tail) != 1) return false;
    out->resize(static_cast<size_t>(n + tail));
    return true;
}

}  // namespace

uint32_t readU32(const uint8_t* p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

uint64_t readU64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

std::vector<uint8_t> encodeMessage(const SadpHeader& h, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out(kSadpHeadLen + payload.size(), 0);
    uint8_t* p = out.data();
    putU32(p + 0, h.magic);
    putU16(p + 4, h.version);
    p[6] = h.stream;
    p[7] = h.flags;
    putU64(p + 8, h.reserved8);
    putU32(p + 16, h.command);
    putU32(p + 20, h.result);
    putU32(p + 24, h.value);
    putU32(p + 28, h.reserved28);
    putU64(p + 32, h.token);
    putU64(p + 40, h.ivSeed);
    putU64(p + 48, h.stamp);
    putU32(p + 56, h.reserved56);
    putU32(p + 60, h.length);
    if (!payload.empty()) std::memcpy(p + kSadpHeadLen, payload.data(), payload.size());
    return out;
}

// The header is taken by value, so setting the length leaves the caller's copy unchanged.
std::vector<uint8_t> buildMessage(SadpHeader header, const std::vector<uint8_t>& payload) {
    header.length = static_cast<uint32_t>(payload.size());
    return encodeMessage(header, payload);
}

bool decodeHeader(const uint8_t* p, size_t len, SadpHeader* h) {
    if (len < kSadpHeadLen) return false;
    h->magic = readU32(p + 0);
    h->version = static_cast<uint16_t>(p[4] | (p[5] << 8));
    h->stream = p[6];
    h->flags = p[7];
    h->reserved8 = readU64(p + 8);
    h->command = readU32(p + 16);
    h->result = readU32(p + 20);
    h->value = readU32(p + 24);
    h->reserved28 = readU32(p + 28);
    h->token = readU64(p + 32);
    h->ivSeed = readU64(p + 40);
    h->stamp = readU64(p + 48);
    h->reserved56 = readU32(p + 56);
    h->length = readU32(p + 60);
    return true;
}

// Even bytes carry t from its lowest byte up, odd bytes the fixed setting: t = 0x0102 gives iv[0]
// = 0x02, iv[2] = 0x01 and zeros in the other even places.
std::vector<uint8_t> sadpIv(uint64_t t) {
    std::vector<uint8_t> fixed = ostrel::settings::bytes("drevik_sadp_iv_bytes");
    fixed.resize(8);
    std::vector<uint8_t> iv(16);
    for (int i = 0; i < 8; ++i) {
        iv[2 * i] = static_cast<uint8_t>(t >> (8 * i));
        iv[2 * i + 1] = fixed[i];
    }
    return iv;
}

bool sadpEncrypt(uint64_t t, const std::vector<uint8_t>& plain, std::vector<uint8_t>* out) {
    return runCipher(true, t, plain.data(), plain.size(), out);
}

bool sadpDecrypt(uint64_t t, const uint8_t* in, size_t len, std::vector<uint8_t>* out) {
    return runCipher(false, t, in, len, out);
}

uint64_t tickMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

}  // namespace fake_drevik
