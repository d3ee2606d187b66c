#pragma once
// Line-breaking Base64 (RFC 4648 alphabet, "=" padding) of packet encryption,
// the login messages and the WebSocket handshake. Neither function writes a
// terminator; with a null output both return the size they would write.
#include <cstddef>
#include <cstdint>

// With `newline_flag` a "\n" follows every 76 characters (19 groups), checked
// after full groups only. Size: 4 x ceil(len / 3) + (flag ? len / 57 : 0).
size_t b64_encode(const uint8_t* in, char* out, size_t len, int newline_flag);

// Decodes `len` characters. Line feeds and carriage returns are skipped
// wherever they stand, the first "=" ends the data, characters outside the
// alphabet count as 0; the bytes written are always the size query's count.
size_t b64_decode(const char* in, uint8_t* out, size_t len);
