#pragma once
// Texts of the WebSocket transport: the opening handshake of both sides, the
// accept value and the frame header writer. Received texts are searched only
// within the bytes given; they need no terminator.
#include <cstdint>

enum {
    WPPARSER_HANDSHAKE_BUF_LEN = 1024,  // request and response buffers
    WPPARSER_ACCEPT_KEY_LEN = 28,  // Base64 of a SHA-1 digest, without terminator
    WPPARSER_MAX_KEY_LEN = 91,  // key + GUID + terminator fit the 128-byte digest input
    WPPARSER_MAX_FRAME_HEAD = 14,
};

// Writes the client's request with a fresh 20-byte key (28 characters once
// Base64-encoded) into `out` (WPPARSER_HANDSHAKE_BUF_LEN bytes), terminated.
// 0; -1 for a null buffer.
int wpparser_client_handshake_request(char* out);

// The server's response as the client sees it. 0; -1 no blank line; -2 no
// "Upgrade: websocket"; -3 no "Sec-WebSocket-Accept: " (its value is not
// compared). *headlen: bytes up to and including the blank line.
int wpparser_client_checkhandshake_response(const char* text, int len, int* headlen);

// The client's request as the server sees it; on success writes the response
// into `resp` (WPPARSER_HANDSHAKE_BUF_LEN bytes, terminated) and its length.
// 0; -6 missing arguments; -1 no blank line; -2 no "Upgrade: websocket";
// -3 no "Sec-WebSocket-Key: "; -4 no ": " after it; -5 no line end after the
// key; -7 a key longer than WPPARSER_MAX_KEY_LEN (no response then).
int wpparser_checkhandshake_request(const char* text, int len, char* resp, int* resplen, int* headlen);

// Base64 of SHA-1(key + RFC 6455 GUID) into `out` (at least 29 bytes,
// terminated). 0; -1 for a null argument or a key over WPPARSER_MAX_KEY_LEN.
int wpparser_get_accept_key(const char* key, char* out);

// Frame header with FIN set: 2 bytes for a payload below 126, 4 up to 65,535,
// 10 above (upper four length bytes 0), plus a fresh 4-byte mask key (also
// written to `maskkey`) when `mask` is set. 0; -1 without head or headlen.
int wpparser_pack_frame_head(uint32_t payloadlen, uint32_t opcode, uint8_t* head, uint32_t* headlen, uint8_t mask,
                             uint8_t* maskkey);

// Logs the accept value of a fixed sample key beside the key. 0.
int wpparser_test_shabase64(void);
