#pragma once
// PKCS#7 padding as the CBC decryptors check it: the last byte is the count
// n, 1..block, and each of the last n bytes holds n. Anything else is not a
// padding, whatever the last byte says.
#include <cstddef>
#include <cstdint>

namespace ostrel {

// The padding length at the end of `data` (`len` a non-zero multiple of
// `block`, block 1..255); 0 when the padding does not match. The whole last
// block is always looked at, so the time taken does not tell where a
// mismatch lies.
inline size_t pkcs7PaddingLength(const uint8_t* data, size_t len, size_t block) {
    if (!data || block == 0 || block > 255 || len == 0 || len % block != 0) return 0;
    const size_t n = data[len - 1];
    unsigned bad = (n == 0) | (n > block);
    for (size_t i = 0; i < block; ++i) {
        const unsigned inPadding = i < n;
        bad |= inPadding & (data[len - 1 - i] != n);
    }
    return bad ? 0 : n;
}

}  // namespace ostrel
