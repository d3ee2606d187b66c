// The camera's authentication information: header, fields and the login body built from it.
#include <cstdint>
#include <cstring>
#include <string>

#include "common/utl_log.h"
#include "tcp_client/tcp_client_internal.h"

namespace {
void quiet(const char*, void*) {}
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tolvan::utl_log_set_sink(quiet, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // [16 header][64 information][2 port][1 flags][user\0password]
    int headLen = static_cast<int>(size < 16 ? size : 16);
    tolvan::tolv_auth_header_kind kind = tolvan::tolv_auth_classify_header(data, headLen);
    tolvan::tolv_auth_info_s auth;
    if (size >= 80) tolvan::tolv_auth_parse_info(data + 16, &auth);
    (void)kind;
    int port = size >= 82 ? (data[80] | data[81] << 8) : -1;
    bool seen = size >= 83 && (data[82] & 1);
    std::string rest = size > 83 ? std::string(reinterpret_cast<const char*>(data + 83), size - 83) : std::string();
    size_t zero = rest.find('\0');
    std::string user = rest.substr(0, zero);
    std::string pwd = zero == std::string::npos ? std::string() : rest.substr(zero + 1);
    uint8_t body[64];
    tolvan::tolv_login_build_body(auth, user.c_str(), pwd.c_str(), port, seen, body);
    return 0;
}
