#include "common/global/flvsign.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <ctime>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>

#include "baselib/common/format.h"
#include "baselib/crypto/digest.h"

namespace pellwin::global {

namespace {

constexpr size_t kSignLen = 32;

struct SecretHolder {
    std::shared_mutex mu;
    std::string secret;
};

SecretHolder& holder() {
    static SecretHolder h;
    return h;
}

std::string currentSecret() {
    SecretHolder& h = holder();
    {
        std::shared_lock<std::shared_mutex> lock(h.mu);
        if (!h.secret.empty()) return h.secret;
    }
    std::unique_lock<std::shared_mutex> lock(h.mu);
    if (h.secret.empty()) {
        std::string fresh(32, '\0');
        if (RAND_bytes(reinterpret_cast<unsigned char*>(fresh.data()), static_cast<int>(fresh.size())) != 1)
            throw std::runtime_error("RAND_bytes failed");
        h.secret = std::move(fresh);
    }
    return h.secret;
}

}  // namespace

void SetFlvSignSecret(std::string secret) {
    SecretHolder& h = holder();
    std::unique_lock<std::shared_mutex> lock(h.mu);
    h.secret = std::move(secret);
}

std::string GetFlvSignKey(std::string_view did, int64_t reqTime) {
    std::string text(did);
    text += '_';
    text += std::to_string(reqTime);
    return HexEncode(crypto::HmacSHA256(currentSecret(), text)).substr(0, kSignLen);
}

bool VerifyFlvSignKey(std::string_view did, int64_t reqTime, std::string_view signKey, int64_t now) {
    if (signKey.size() != kSignLen) return false;
    // The distance in unsigned arithmetic, so no time at the ends of the range overflows.
    const uint64_t distance = reqTime > now ? static_cast<uint64_t>(reqTime) - static_cast<uint64_t>(now)
                                            : static_cast<uint64_t>(now) - static_cast<uint64_t>(reqTime);
    if (distance > static_cast<uint64_t>(kFlvSignMaxAgeSec)) return false;
    const std::string want = GetFlvSignKey(did, reqTime);
    return CRYPTO_memcmp(want.data(), signKey.data(), kSignLen) == 0;
}

bool VerifyFlvSignKey(std::string_view did, int64_t reqTime, std::string_view signKey) {
    return VerifyFlvSignKey(did, reqTime, signKey, static_cast<int64_t>(std::time(nullptr)));
}

}  // namespace pellwin::global
