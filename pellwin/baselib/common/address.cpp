#include "baselib/common/address.h"

#include <charconv>

namespace pellwin::common {

std::string GetIPAddr(const std::string& addr) { return addr.substr(0, addr.find(':')); }

std::string GetPort(const std::string& addr) {
    auto p = addr.rfind(':');
    return p == std::string::npos ? addr : addr.substr(p + 1);
}

std::pair<std::string, int> GetRemoteIPPort(const std::string& addr) {
    std::string port = GetPort(addr);
    int value = 0;
    auto r = std::from_chars(port.data(), port.data() + port.size(), value);
    if (r.ec != std::errc() || r.ptr != port.data() + port.size()) value = 0;
    return {GetIPAddr(addr), value};
}

}  // namespace pellwin::common
