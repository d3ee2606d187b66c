#include "md5.h"

#include <openssl/evp.h>

#include <cstring>

namespace tolvan {

// A digest begun while the process exits fails (all zeros): OpenSSL may be
// gone by then.
Md5::Md5()
    : ctx_(use_.ok() ? EVP_MD_CTX_new() : nullptr),
      ok_(ctx_ != nullptr && EVP_DigestInit_ex(ctx_, EVP_md5(), nullptr) == 1) {}

// EVP_MD_CTX_free wipes the digest state before it lets it go.
Md5::~Md5() { EVP_MD_CTX_free(ctx_); }

void Md5::update(const void* data, size_t len) {
    if (ok_ && len > 0) ok_ = EVP_DigestUpdate(ctx_, data, len) == 1;
}

// A digest that could not be made (no memory for OpenSSL's state) is all
// zeros: a login with it fails instead of the process.
void Md5::final(uint8_t out[16]) {
    unsigned int len = 0;
    if (!ok_ || EVP_DigestFinal_ex(ctx_, out, &len) != 1 || len != 16) std::memset(out, 0, 16);
    ok_ = false;
}

void Md5::digest(const void* data, size_t len, uint8_t out[16]) {
    Md5 m;
    m.update(data, len);
    m.final(out);
}

}  // namespace tolvan
