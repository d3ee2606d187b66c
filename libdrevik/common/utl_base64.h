#pragma once
// Allocating Base64 (RFC 4648 alphabet, "=" padding, no line breaks) of the
// device password routine. Results come from the system allocator; the caller
// frees them with free().
#include <cstddef>
#include <cstdint>

// A new text of 4 x ceil(len / 3) characters and a terminator; null for null
// data or when memory runs out.
char* utl_base64_encode(const uint8_t* data, size_t len);

// A new buffer of the text's length holding the decoded bytes; null for a null
// or empty text or when memory runs out. Groups of four are decoded, a tail of
// one to three characters is ignored, "=" and characters outside the alphabet
// count as 0, and trailing zero bytes are dropped, as many as the text has "="
// at most.
uint8_t* utl_base64_decode(const char* text, size_t* out_len);
