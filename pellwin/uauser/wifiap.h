// The discovery that the API's search and the network check run: the probe
// to the caller's target and to the access-point addresses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "uauser/deviceinfo.h"

namespace pellwin::uauser {

class WifiAP {
public:
    // The access-point broadcast addresses (the setting's default below).
    explicit WifiAP(std::vector<std::string> apAddrs = {"192.168.9.255"});

    // Never fails: a search that cannot run is logged and finds nothing.
    std::vector<DeviceInfo> DiscoveryAll(const std::string& target, const std::string& did,
                                         const std::string& classCode, int32_t port, int32_t timeoutMs) const;

    // The camera access-point subnet every search also probes; a search
    // that must stay on one host (a test on loopback) clears it.
    void SetSubnetBroadcasts(std::vector<std::string> addrs) { subnet_ = std::move(addrs); }

private:
    std::vector<std::string> apAddrs_;
    std::vector<std::string> subnet_{"192.168.9.255"};
};

}  // namespace pellwin::uauser
