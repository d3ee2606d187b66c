// Provider B's federation answers through their reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "oss/txoss/sts.h"

// Traps if an accepted credential has an empty token or an expiry that is not positive; a refused
// answer ends the run normally.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto cred = pellwin::oss::txoss::ParseFederationAnswer(std::string_view(reinterpret_cast<const char*>(data), size));
    if (cred.ok() && (cred.value().Token.empty() || cred.value().ExpiredTime <= 0)) __builtin_trap();
    return 0;
}
