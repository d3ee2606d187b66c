// The LAN search: the probe packet built by hand, the answers read back and
// one search from one broadcast socket.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "baselib/common/bytes.h"
#include "baselib/common/result.h"
#include "uauser/deviceinfo.h"

namespace pellwin::uauser {

constexpr uint64_t kDiscoveryCmdID = 2600;
constexpr int64_t kProbeEveryMs = 350;

// The probe datagram: a request of the discovery command carrying the
// device id and class code, under the default key.
Result<Bytes> DiscoveryProbe(const std::string& did, const std::string& classCode);

// One answer datagram as a device, `fromIp` its sender. An error for
// anything that is not a readable discovery answer.
Result<DeviceInfo> ReadDiscoveryAnswer(const uint8_t* data, size_t n, const std::string& fromIp);

// How long a search listens for the time-out a caller gives.
int64_t DiscoveryListenMs(int64_t timeoutMs);

// The subnets this host's adapters sit on directly (loopback included):
// only senders there may answer a search.
class LocalSubnets {
public:
    static LocalSubnets Current();
    bool Contains(uint32_t addrHostOrder) const;

    struct Net {
        uint32_t addr, mask;  // host order
    };
    std::vector<Net> nets;
};

struct LanSearch {
    std::vector<std::string> targets;  // dotted addresses
    uint16_t port = 0;
    std::string did, classCode;
    int64_t listenMs = 0;
    std::function<bool()> stopped;  // asked between probes; none: never
};

// The devices that answered, in arrival order, each device id once. An
// error when no socket could be made or no probe went out at all.
Result<std::vector<DeviceInfo>> RunLanSearch(const LanSearch& s);

}  // namespace pellwin::uauser
