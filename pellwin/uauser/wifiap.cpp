#include "uauser/wifiap.h"

#include "logs/qelog.h"
#include "uauser/discovery.h"

namespace pellwin::uauser {

WifiAP::WifiAP(std::vector<std::string> apAddrs) : apAddrs_(std::move(apAddrs)) {}

std::vector<DeviceInfo> WifiAP::DiscoveryAll(const std::string& target, const std::string& did,
                                             const std::string& classCode, int32_t port, int32_t timeoutMs) const {
    if (port <= 0 || port > 65535) {
        logs::DefaultLog()->Warnf("WifiAP.DiscoveryAll(), port %d out of range.", port);
        return {};
    }
    LanSearch s;
    s.targets.push_back(target);
    s.targets.insert(s.targets.end(), apAddrs_.begin(), apAddrs_.end());
    s.targets.insert(s.targets.end(), subnet_.begin(), subnet_.end());
    s.port = static_cast<uint16_t>(port);
    s.did = did;
    s.classCode = classCode;
    s.listenMs = DiscoveryListenMs(timeoutMs);
    auto r = RunLanSearch(s);
    if (!r.ok()) {
        logs::DefaultLog()->Warnf("WifiAP.DiscoveryAll(), qerpc discovery, %s.", r.error());
        return {};
    }
    return std::move(r.value());
}

}  // namespace pellwin::uauser
