#include "uauser/conncache/netdetect.h"

#include <netdb.h>
#include <sys/socket.h>

#include "qerpc/qetcp/url.h"

namespace pellwin::uauser {

namespace {

std::string hostPart(const std::string& addr) {
    auto url = qetcp::ParseURL(addr);
    if (!url.ok()) return "";
    const std::string& hp = url.value().Host;
    const auto colon = hp.rfind(':');
    return colon == std::string::npos ? hp : hp.substr(0, colon);
}

}  // namespace

HostResolver SystemResolver() {
    return [](const std::string& host) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return false;
        freeaddrinfo(found);
        return true;
    };
}

bool NetDetect::CheckDns(const std::vector<std::string>& glbsAddrs) const {
    if (!resolver_) return false;
    for (const auto& addr : glbsAddrs) {
        const std::string host = hostPart(addr);
        if (!host.empty() && resolver_(host)) return true;
    }
    return false;
}

}  // namespace pellwin::uauser
