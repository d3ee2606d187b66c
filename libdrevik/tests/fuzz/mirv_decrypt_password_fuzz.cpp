// The exported password decryption over any ciphertext and IV text: at most
// 32 bytes written, always a terminated text on success.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "drevik/drevik.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t bar = text.find('|');
    const std::string cipher = text.substr(0, bar);
    const std::string iv = bar == std::string::npos ? std::string() : text.substr(bar + 1);
    char* password = static_cast<char*>(std::malloc(MIRV_PASSWORD_PLAIN_SIZE));
    int rc = mirv_decrypt_password(cipher.c_str(), password, iv.c_str());
    if (rc == MIRV_RET_SUCCESS && !std::memchr(password, 0, MIRV_PASSWORD_PLAIN_SIZE)) std::abort();
    if (rc != 100 && rc != 109 && rc != 111 && rc != 112 && rc != 255) std::abort();
    std::free(password);
    return 0;
}
