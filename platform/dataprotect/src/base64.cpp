/*
 * Wraps OpenSSL's block encoder and decoder for strings. Decoding first vets length, alphabet and
 * padding itself, because the library call is more lenient, and then cuts off the bytes that
 * padding stands for.
 */
#include "base64.h"

#include <openssl/evp.h>

namespace ostrel::dataprotect::detail {

namespace {

bool isBase64Char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

std::string base64Encode(std::string_view bytes) {
    // Four characters for every started group of three bytes: 28 bytes give 40. The encoder also
    // writes a zero after them, which lands on the string's own terminator.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

bool base64Decode(std::string_view text, std::string& bytes) {
    bytes.clear();
    if (text.size() % 4 != 0) return false;
    size_t padding = 0;
    if (!text.empty() && text.back() == '=') padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    // An equals sign anywhere but in the last one or two places is rejected here.
    for (size_t i = 0; i < text.size() - padding; ++i) {
        if (!isBase64Char(text[i])) return false;
    }
    if (text.empty()) return true;
    // EVP_DecodeBlock also skips white space and counts padding as zero
    // bytes; the checks above keep only the canonical form.
    std::string out(3 * text.size() / 4, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    // The decoder returns whole groups: "QQ==" gives 3, and taking off the 2 padding places leaves
    // one byte.
    if (n < 0 || static_cast<size_t>(n) < padding) return false;
    out.resize(static_cast<size_t>(n) - padding);
    bytes = std::move(out);
    return true;
}

}  // namespace ostrel::dataprotect::detail
