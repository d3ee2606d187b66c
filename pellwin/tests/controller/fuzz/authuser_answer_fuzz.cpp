// The account service's answer: two bytes of HTTP status, then the body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "controller/authuser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int status = (data[0] << 8 | data[1]) % 1000;
    const std::string body(reinterpret_cast<const char*>(data + 2), size - 2);
    std::string why;
    const bool accepted = pellwin::controller::AuthUserAccepted(status, body, why);
    if (accepted && (status < 200 || status > 299)) std::abort();
    if (accepted != why.empty()) std::abort();
    return 0;
}
