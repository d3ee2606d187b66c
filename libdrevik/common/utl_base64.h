#pragma once
// Allocating Base64 (RFC 4648 alphabet, "=" padding, no line breaks written)
// of the device password routine. Results come from the system allocator; the
// caller frees them with free().
#include <cstddef>
#include <cstdint>

// A new text of 4 x ceil(len / 3) characters and a terminator; null for null
// data or when memory runs out.
char* utl_base64_encode(const uint8_t* data, size_t len);

// A new buffer of the text's length holding the decoded bytes; null for a null
// text, when memory runs out, and for a text that is not Base64: line feeds
// and carriage returns anywhere are skipped, every other character must be of
// the alphabet or the "=" padding, which may only end the text (at most two),
// and the rest must make whole groups of four. So an unpadded tail, an empty
// text or one of line breaks only give null, never a guess.
uint8_t* utl_base64_decode(const char* text, size_t* out_len);
