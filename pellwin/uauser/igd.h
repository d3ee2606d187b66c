// The agent's own port mapping on the local Internet gateway, so that a
// camera outside can dial in: only when the session's upnp setting is on.
// The gateway is the configured description URL when one is set (no search
// then), else the first valid one a bounded SSDP search finds, sent from the
// configured interface. The mapping goes when its owner drops it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/common/common.pb.h"
#include "baselib/common/result.h"

namespace pellwin::uauser {

struct IgdSettings {
    bool upnp = false;
    std::string igdUrl;       // set: this gateway description, no search
    std::string multicastIf;  // the search's interface; empty: the system's
    int searchMs = 2000;
};

class IgdMapping {
public:
    ~IgdMapping();
    IgdMapping(const IgdMapping&) = delete;
    IgdMapping& operator=(const IgdMapping&) = delete;

    // Opens the local end once the gateway is known, on the address this
    // host reaches it from; gives the local port.
    using Opener = std::function<Result<int>(const std::string& lanAddr)>;

    // A TCP mapping of the same external port to `localPort` of this host.
    static Result<std::unique_ptr<IgdMapping>> Map(const IgdSettings& s, int localPort);
    static Result<std::unique_ptr<IgdMapping>> Map(const IgdSettings& s, const Opener& open);

    int ExternalPort() const { return port_; }
    const std::string& ExternalIp() const { return externalIp_; }

private:
    struct Gateway;
    IgdMapping(std::unique_ptr<Gateway> gw, int port, std::string externalIp);
    std::unique_ptr<Gateway> gw_;
    int port_;
    std::string externalIp_;
};

// A mapping of `localPort` with the NAT record's UPnP fields filled (upnp 1,
// protocol 1, port, external address); none, with upnp 0, when the setting
// is off or no gateway maps (logged).
std::unique_ptr<IgdMapping> MapIntoNat(const IgdSettings& s, int localPort, ::common::Natinfo& nat);
std::unique_ptr<IgdMapping> MapIntoNat(const IgdSettings& s, const IgdMapping::Opener& open, ::common::Natinfo& nat);

}  // namespace pellwin::uauser
