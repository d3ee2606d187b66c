#include "baselib/crypto/digest.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "baselib/common/format.h"

namespace pellwin::crypto {
namespace {

// EVP_Digest and HMAC only fail on allocation failure; an empty result then.
std::string digest(const EVP_MD* md, std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), out, &len, md, nullptr) != 1) return {};
    return std::string(reinterpret_cast<const char*>(out), len);
}

std::string hmac(const EVP_MD* md, std::string_view key, std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!HMAC(md, key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
              data.size(), out, &len))
        return {};
    return std::string(reinterpret_cast<const char*>(out), len);
}

}  // namespace

std::string SHA1(std::string_view data) { return digest(EVP_sha1(), data); }
std::string SHA1Hex(std::string_view data) { return HexEncode(SHA1(data)); }
std::string SHA256(std::string_view data) { return digest(EVP_sha256(), data); }
std::string SHA256Hex(std::string_view data) { return HexEncode(SHA256(data)); }
std::string MD5Raw(std::string_view data) { return digest(EVP_md5(), data); }

std::string HmacSHA1(std::string_view key, std::string_view data) { return hmac(EVP_sha1(), key, data); }
std::string HmacSHA256(std::string_view key, std::string_view data) { return hmac(EVP_sha256(), key, data); }

}  // namespace pellwin::crypto
