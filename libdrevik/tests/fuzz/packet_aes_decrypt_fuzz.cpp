// Session packet decryption and the login's protected texts, over any input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "system/platform_system.h"
#include "utility/packet_aes.h"

namespace {

// Splits "a|b|c" into up to three texts.
void split(const std::string& s, std::string parts[3]) {
    size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        // The third part is never searched for a bar, so it keeps all that is left: "a|b|c|d"
        // gives "a", "b" and "c|d".
        size_t bar = i < 2 ? s.find('|', at) : std::string::npos;
        if (bar == std::string::npos) {
            parts[i] = at <= s.size() ? s.substr(at) : std::string();
            // One past the end marks the text as used up, so later parts come out empty without a
            // substr that would throw. A text ending in a bar leaves at equal to its size, which
            // substr still accepts as an empty part.
            at = s.size() + 1;
        } else {
            parts[i] = s.substr(at, bar - at);
            at = bar + 1;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 16) {
        packet_aes_ctx* ctx = packet_aes_create(data);
        if (ctx) {
            uint32_t len = 0;
            uint8_t* plain = packet_aes_decrypt(ctx, data + 16, static_cast<uint32_t>(size - 16), &len);
            // A null result counts as a refusal and passes. A plaintext must be exactly as long as
            // the ciphertext, so an input of 16 bytes allows only a length of 0.
            if (plain && len != size - 16) std::abort();
            ssystem_free(plain);
            packet_aes_free(ctx);
        }
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    packet_aes_free(getdecrypt_key(text.c_str()));

    std::string parts[3];
    split(text, parts);
    // Outputs of exactly the size given, as the device role's login has them.
    const uint32_t outSize = 64;
    char* user = static_cast<char*>(std::calloc(outSize, 1));
    char* pass = static_cast<char*>(std::calloc(outSize, 1));
    int rc = getdecrypt_user_pass(parts[0].c_str(), parts[1].c_str(), parts[2].c_str(), user, pass, outSize);
    if (rc == 0 && (!std::memchr(user, 0, outSize) || !std::memchr(pass, 0, outSize))) std::abort();
    std::free(user);
    std::free(pass);
    return 0;
}
