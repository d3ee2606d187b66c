#pragma once
// MD5 message digest (RFC 1321), used by the login digest only, over
// OpenSSL's EVP. What was hashed (a password) lives in OpenSSL's digest
// state, which is wiped when it is freed with the object.
#include <cstddef>
#include <cstdint>

#include "ostrel/crypto_guard.h"

struct evp_md_ctx_st;

namespace tolvan {

class Md5 {
public:
    Md5();
    ~Md5();
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;
    void update(const void* data, size_t len);
    void final(uint8_t out[16]);

    static void digest(const void* data, size_t len, uint8_t out[16]);

private:
    ostrel::CryptoUse use_;  // held for the digest's whole life
    evp_md_ctx_st* ctx_;
    bool ok_;
};

}  // namespace tolvan
