// Host and port texts of "host:port" addresses (IPv4 forms; a bracketed IPv6
// text yields "[" as its host).
#pragma once

#include <string>
#include <utility>

namespace pellwin::common {

std::string GetIPAddr(const std::string& addr);
std::string GetPort(const std::string& addr);
// Host, and the port as a number (0 when it does not parse).
std::pair<std::string, int> GetRemoteIPPort(const std::string& addr);

}  // namespace pellwin::common
