#include "baselib/crypto/md5.h"

#include <openssl/evp.h>

#include "baselib/common/format.h"

namespace pellwin::crypto {

std::string MD5(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // EVP_Digest only fails on allocation failure; an empty digest then.
    if (EVP_Digest(data.data(), data.size(), digest, &len, EVP_md5(), nullptr) != 1) return {};
    return HexEncode(std::string_view(reinterpret_cast<const char*>(digest), len));
}

}  // namespace pellwin::crypto
