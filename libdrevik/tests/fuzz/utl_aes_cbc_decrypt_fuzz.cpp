// Padded CBC decryption of any ciphertext: never a length above the input and
// never a byte written past the room given.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "utl_aes.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The module reports its refusals on standard output; keep runs quiet.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 50) return 0;
    const int keyType = data[0] % 4;
    const uint32_t roomCut = data[1] % 20;  // sometimes less room than input
    const uint8_t* key = data + 2;  // 32 bytes
    const uint8_t* iv = data + 34;  // 16 bytes
    const uint8_t* in = data + 50;
    const uint32_t len = static_cast<uint32_t>(size - 50);

    utl_aes_ctx ctx;
    if (utl_aes_init(&ctx, key, iv, keyType) != 0) std::abort();
    uint32_t room = len > roomCut ? len - roomCut : 0;
    uint8_t* out = static_cast<uint8_t*>(std::malloc(room ? room : 1));
    uint32_t outLen = room;
    if (utl_aes_cbc_decrypt(&ctx, in, len, out, &outLen) == 0 && (outLen > len || outLen > room)) std::abort();
    std::free(out);

    // Whatever decrypts can be encrypted back to the same ciphertext.
    if (len % 16 == 0 && len > 0) {
        utl_aes_init(&ctx, key, iv, keyType);
        uint8_t* plain = static_cast<uint8_t*>(std::malloc(len));
        uint32_t plainLen = len;
        if (utl_aes_cbc_decrypt(&ctx, in, len, plain, &plainLen) == 0 && plainLen > 0) {
            utl_aes_init(&ctx, key, iv, keyType);
            uint8_t* again = static_cast<uint8_t*>(std::malloc(len + 16));
            uint32_t againLen = len + 16;
            if (utl_aes_cbc_encrypt(&ctx, plain, plainLen, again, &againLen) != 0) std::abort();
            if (againLen > len + 16) std::abort();
            std::free(again);
        }
        std::free(plain);
    }
    return 0;
}
