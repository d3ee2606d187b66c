#include "baselib/iptools/iptools.h"

#include <arpa/inet.h>

#include <cstring>

namespace pellwin::iptools {

Result<uint32_t> IPv42long(const std::string& text) {
    in_addr v4{};
    if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) return ntohl(v4.s_addr);
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1 && IN6_IS_ADDR_V4MAPPED(&v6)) {
        uint32_t n;
        std::memcpy(&n, &v6.s6_addr[12], 4);
        return ntohl(n);
    }
    return Error("wrong ipAddr format");
}

bool ISPrivateAddr(const std::string& text) {
    auto n = IPv42long(text);
    if (!n) return false;
    uint32_t a = n.value();
    return (a >> 24) == 10 || (a >> 24) == 127 || (a >> 20) == (172u << 4 | 1) || (a >> 16) == (192u << 8 | 168);
}

}  // namespace pellwin::iptools
