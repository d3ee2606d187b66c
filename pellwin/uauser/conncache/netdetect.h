// The network check before the directory is asked: do the directory's host
// names resolve? The names go through a resolver the owner hands in, so a
// test answers them itself and no lookup leaves the machine; only names the
// session was configured with are ever looked up.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pellwin::uauser {

// True when the host name (or address literal) resolves.
using HostResolver = std::function<bool(const std::string& host)>;

// The system's resolver, IPv4 only.
HostResolver SystemResolver();

class NetDetect {
public:
    explicit NetDetect(HostResolver resolver) : resolver_(std::move(resolver)) {}

    // True when the host of at least one directory address ("udp://host:port"
    // or "tcp://host:port") resolves; false without addresses.
    bool CheckDns(const std::vector<std::string>& glbsAddrs) const;

private:
    HostResolver resolver_;
};

}  // namespace pellwin::uauser
