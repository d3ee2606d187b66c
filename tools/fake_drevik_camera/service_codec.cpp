/*
 * Turns control texts and data messages into bytes and back, with the AES and Base64 steps they
 * need. Both encoders write a type byte and the little-endian length of the plain content, so the
 * receiver can tell content from the zeros that fill the last cipher block. A null cipher leaves
 * everything plain. The encoder picks the encrypted part from the plain size and the decoder from
 * the received size, so the two rules must change together.
 */
#include "fake_drevik_camera/service_codec.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace fake_drevik {

namespace {

// Returns an empty result on failure, which looks the same as the result for empty input; callers
// that care compare with the input size.
Bytes cbc(const SessionCipher& cipher, const uint8_t* data, size_t len, bool encrypt) {
    std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    Bytes out(len + 16);
    int n = 0, tail = 0;
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, cipher.key.data(), cipher.iv.data(),
                          encrypt ? 1 : 0) != 1)
        return {};
    // With padding off, a full last block gains no extra block and decrypting checks no padding
    // bytes. The data must then be whole blocks, or the final step fails.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    if (len > 0 && EVP_CipherUpdate(ctx.get(), out.data(), &n, data, static_cast<int>(len)) != 1) return {};
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + n, &tail) != 1) return {};
    out.resize(static_cast<size_t>(n + tail));
    return out;
}

void putU32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t getU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// How many leading body bytes travel encrypted.
size_t encryptedPart(uint8_t kind, uint8_t flag, size_t body) {
    if (body == 0) return 0;
    if (kind == 6) return flag == 0 ? body : 0;
    // 128 is a multiple of 16, so the encrypted part of a longer body gains no zeros and the plain
    // rest starts at exactly offset 128.
    if (kind == 1) return body > 128 ? 128 : body;
    return 0;
}

}  // namespace

Bytes aesEncrypt(const SessionCipher& cipher, const uint8_t* data, size_t len) {
    Bytes padded(data, data + len);
    // Rounds up to whole blocks: 17 bytes become 32, while 16 stay 16 and 0 stay 0.
    padded.resize((len + 15) / 16 * 16, 0);
    return cbc(cipher, padded.data(), padded.size(), true);
}

Bytes aesDecrypt(const SessionCipher& cipher, const uint8_t* data, size_t len) {
    if (len % 16 != 0) return {};
    return cbc(cipher, data, len, false);
}

std::string base64Encode(const uint8_t* data, size_t len) {
    // One byte more than the text, because EVP_EncodeBlock also writes a NUL; its return value
    // leaves that out. 16 bytes give 24 characters.
    std::string out(4 * ((len + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(len));
    out.resize(static_cast<size_t>(n));
    return out;
}

std::optional<Bytes> base64Decode(const std::string& text) {
    if (text.size() % 4 != 0) return std::nullopt;
    Bytes out(text.size() / 4 * 3 + 1);
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    // EVP_DecodeBlock counts each '=' as a zero byte: 24 characters ending in "==" decode to 18
    // bytes, of which 16 are real.
    size_t pad = 0;
    if (!text.empty() && text.back() == '=') ++pad;
    if (text.size() > 1 && text[text.size() - 2] == '=') ++pad;
    out.resize(static_cast<size_t>(n) - pad);
    return out;
}

Bytes encodeControl(const std::string& text, const SessionCipher* cipher) {
    Bytes plain(text.begin(), text.end());
    plain.push_back(0);
    Bytes out{1};
    // The length counts the text and its NUL but not the cipher's zeros: "ok" gives 3, followed by
    // 16 bytes when encrypted.
    putU32(out, static_cast<uint32_t>(plain.size()));
    const Bytes body = cipher != nullptr ? aesEncrypt(*cipher, plain.data(), plain.size()) : plain;
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes encodeData(const DataMessage& m, const SessionCipher* cipher) {
    Bytes out{2};
    putU32(out, static_cast<uint32_t>(m.body.size()));
    out.push_back(m.channel);
    out.push_back(m.stream);
    out.push_back(m.kind);
    out.push_back(m.flag);
    const size_t enc = cipher != nullptr ? encryptedPart(m.kind, m.flag, m.body.size()) : 0;
    if (enc > 0) {
        const Bytes block = aesEncrypt(*cipher, m.body.data(), enc);
        out.insert(out.end(), block.begin(), block.end());
    }
    out.insert(out.end(), m.body.begin() + static_cast<std::ptrdiff_t>(enc), m.body.end());
    return out;
}

std::optional<Decoded> decode(const Bytes& message, const SessionCipher* cipher) {
    if (message.size() < 5) return std::nullopt;
    Decoded d;
    d.type = message[0];
    d.length = getU32(message.data() + 1);
    if (d.type == 1) {
        Bytes text(message.begin() + 5, message.end());
        if (cipher != nullptr) {
            text = aesDecrypt(*cipher, text.data(), text.size());
            // An empty result is a failure only if there was something to decrypt; a message with
            // no body gives an empty text.
            if (text.empty() && message.size() > 5) return std::nullopt;
        }
        // Stopping at the first NUL also drops the zeros that filled the last block.
        const auto nul = std::find(text.begin(), text.end(), uint8_t{0});
        d.text.assign(text.begin(), nul);
        return d;
    }
    if (d.type != 2 || message.size() < 9) return std::nullopt;
    const size_t received = message.size() - 9;
    // Zero filling can make the body longer than its length field, never shorter. The check also
    // keeps the resize below from growing the body.
    if (d.length > received) return std::nullopt;
    d.data.channel = message[5];
    d.data.stream = message[6];
    d.data.kind = message[7];
    d.data.flag = message[8];
    Bytes body(message.begin() + 9, message.end());
    size_t enc = 0;
    if (cipher != nullptr && received > 0) {
        if (d.data.kind == 6 && d.data.flag == 0) enc = received;
        // Works on the filled size: a body of 100 bytes arrives as 112, all encrypted, while one
        // of 129 arrives as 128 encrypted bytes and 1 plain.
        if (d.data.kind == 1) enc = received < 129 ? received : 128;
    }
    if (enc > 0) {
        const Bytes plain = aesDecrypt(*cipher, body.data(), enc);
        if (plain.empty()) return std::nullopt;
        std::memcpy(body.data(), plain.data(), enc);
    }
    // Cuts the filling off, so the 112 bytes of a 100-byte body become 100 again.
    body.resize(d.length);
    d.data.body = std::move(body);
    return d;
}

}  // namespace fake_drevik
