/*
 * Builds and checks the HTTP upgrade texts of the WebSocket handshake and packs frame heads. A
 * client sends a request with a random key; a server finds that key in the request and answers
 * with the base64 of the SHA-1 over key and GUID. Received text is handled by position and length,
 * not as a terminated string, and both checks report where the HTTP head ends so that the caller
 * can go on with the bytes behind it. No state is kept between calls.
 */
#include "streams_service/ws/ws_parser.h"

#include <cstdio>
#include <cstring>

#include "system/platform_system.h"
#include "utility/base64.h"
#include "utility/sha1.h"
#include "utl_random.h"

namespace {

// Fixed by RFC 6455; both ends must hash the same value or the accept keys differ.
const char kGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
const char kBlankLine[] = "\r\n\r\n";
const char kUpgrade[] = "Upgrade: websocket";
const char kKeyHeader[] = "Sec-WebSocket-Key: ";
const char kAcceptHeader[] = "Sec-WebSocket-Accept: ";
const size_t kClientKeyBytes = 20;
const size_t kDigestInput = 128;  // key + GUID + terminator
const char kSampleKey[] = "dGhlIHNhbXBsZSBub25jZQ==";

// Case-sensitive search within text[from, len); the position or -1.
int findFrom(const char* text, int len, int from, const char* needle) {
    const int n = static_cast<int>(std::strlen(needle));
    if (!text || from < 0 || n == 0) return -1;
    // The bound keeps the comparison inside len, as the text need not end in a NUL.
    for (int i = from; i + n <= len; ++i)
        if (text[i] == needle[0] && std::memcmp(text + i, needle, n) == 0) return i;
    return -1;
}

// The accept value of `len` key bytes (any bytes, a NUL included).
int acceptOf(const char* key, size_t keylen, char* out) {
    // Bounds the copy into joined, since the key length comes from the peer's request.
    if (keylen > WPPARSER_MAX_KEY_LEN) return -1;
    char joined[kDigestInput];
    std::memcpy(joined, key, keylen);
    std::memcpy(joined + keylen, kGuid, sizeof kGuid);  // terminator included
    sha1_ctx ctx;
    sha1_init(&ctx);
    // The terminator is copied but not hashed: a 24-character key gives 24 + 36 = 60 bytes.
    sha1_update(&ctx, reinterpret_cast<const uint8_t*>(joined), keylen + sizeof kGuid - 1);
    uint8_t digest[SHA1_BLOCK_SIZE];
    sha1_final(&ctx, digest);
    // The 20-byte digest becomes 28 characters, so out needs room for 29 with the terminator added
    // below.
    const size_t n = b64_encode(digest, out, sizeof digest, 0);
    out[n] = '\0';
    return 0;
}

}  // namespace

int wpparser_client_handshake_request(char* out) {
    if (!out) return -1;
    uint8_t raw[kClientKeyBytes];
    utl_random_bytes(raw, sizeof raw);
    // 20 random bytes encode to 28 characters; the zeroed rest of the array terminates the string
    // for snprintf.
    char key[32] = {};
    b64_encode(raw, key, sizeof raw, 0);
    std::snprintf(out, WPPARSER_HANDSHAKE_BUF_LEN,
                  "GET /chat HTTP/1.1\r\n"
                  "Host: localhost\r\n"
                  "Upgrade: websocket\r\n"
                  "Connection: Upgrade\r\n"
                  "Sec-WebSocket-Key: %s\r\n"
                  "Origin: http://localhost\r\n"
                  "Sec-WebSocket-Protocol: chat, superchat\r\n"
                  "Sec-WebSocket-Version: 13\r\n"
                  "\r\n",
                  key);
    return 0;
}

// The blank line is looked for first, so -1 means the HTTP head is not complete in these bytes,
// and null text gives the same result. *headlen is written only on success.
int wpparser_client_checkhandshake_response(const char* text, int len, int* headlen) {
    const int blank = findFrom(text, len, 0, kBlankLine);
    if (blank < 0) return -1;
    if (findFrom(text, len, 0, kUpgrade) < 0) return -2;
    if (findFrom(text, len, 0, kAcceptHeader) < 0) return -3;
    if (headlen) *headlen = blank + 4;
    return 0;
}

int wpparser_checkhandshake_request(const char* text, int len, char* resp, int* resplen, int* headlen) {
    if (!text || !resp || !resplen || !headlen) return -6;
    const int blank = findFrom(text, len, 0, kBlankLine);
    if (blank < 0) return -1;
    if (findFrom(text, len, 0, kUpgrade) < 0) return -2;
    const int header = findFrom(text, len, 0, kKeyHeader);
    if (header < 0) return -3;
    // Starting at the header's own position finds its separator and not that of an earlier header.
    // With the header at 50 the colon is at 67 and the key starts at 69.
    const int colon = findFrom(text, len, header, ": ");
    if (colon < 0) return -4;
    const int begin = colon + 2;
    const int end = findFrom(text, len, begin, "\r\n");
    if (end < 0) return -5;
    // Refused rather than joined past the digest buffer.
    char accept[WPPARSER_ACCEPT_KEY_LEN + 1];
    if (acceptOf(text + begin, static_cast<size_t>(end - begin), accept) != 0) return -7;
    // The resp buffer must hold WPPARSER_HANDSHAKE_BUF_LEN bytes, as no size is passed in.
    const int n = std::snprintf(resp, WPPARSER_HANDSHAKE_BUF_LEN,
                                "HTTP/1.1 101 Switching Protocols\r\n"
                                "Upgrade: websocket\r\n"
                                "Connection: Upgrade\r\n"
                                "Sec-WebSocket-Accept: %s\r\n"
                                "\r\n",
                                accept);
    *resplen = n;
    *headlen = blank + 4;
    return 0;
}

int wpparser_get_accept_key(const char* key, char* out) {
    if (!key || !out) return -1;
    return acceptOf(key, std::strlen(key), out);
}

// Writes the head only; with mask set, the caller has to apply the key returned in maskkey to the
// payload. Lengths are big-endian in the shortest form: 125 fits the second byte, 300 becomes 126,
// 0x01, 0x2C (4 bytes), and 70000 becomes 127 and eight length bytes ending in 0x00, 0x01, 0x11,
// 0x70 (10 bytes). A mask key adds 4.
int wpparser_pack_frame_head(uint32_t payloadlen, uint32_t opcode, uint8_t* head, uint32_t* headlen, uint8_t mask,
                             uint8_t* maskkey) {
    if (!head || !headlen) return -1;
    // The top bit is FIN: each frame is a complete message, never a fragment.
    head[0] = static_cast<uint8_t>(0x80 | (opcode & 0x0F));
    const uint8_t maskbit = mask ? 0x80 : 0;
    uint32_t n = 2;
    if (payloadlen < 126) {
        head[1] = static_cast<uint8_t>(maskbit | payloadlen);
    } else if (payloadlen <= 0xFFFF) {
        head[1] = static_cast<uint8_t>(maskbit | 126);
        head[2] = static_cast<uint8_t>(payloadlen >> 8);
        head[3] = static_cast<uint8_t>(payloadlen);
        n = 4;
    } else {
        head[1] = static_cast<uint8_t>(maskbit | 127);
        // The wire field has 64 bits but payloadlen has 32, so the upper half is zero.
        std::memset(head + 2, 0, 4);
        head[6] = static_cast<uint8_t>(payloadlen >> 24);
        head[7] = static_cast<uint8_t>(payloadlen >> 16);
        head[8] = static_cast<uint8_t>(payloadlen >> 8);
        head[9] = static_cast<uint8_t>(payloadlen);
        n = 10;
    }
    if (mask) {
        uint8_t key[4];
        utl_random_bytes(key, sizeof key);
        std::memcpy(head + n, key, sizeof key);
        if (maskkey) std::memcpy(maskkey, key, sizeof key);
        n += 4;
    }
    *headlen = n;
    return 0;
}

int wpparser_test_shabase64(void) {
    char accept[WPPARSER_ACCEPT_KEY_LEN + 1];
    wpparser_get_accept_key(kSampleKey, accept);
    SSYSTEM_LOG(SSYSTEM_LOG_INFO, "base64 realSec_WebSocket_Key = %s Accept_WebSocket_Key = %s\n", kSampleKey, accept);
    return 0;
}
