#include "logic/luadiscovery.h"

#include "common/global/conf.h"
#include "uauser/wifiap.h"

namespace pellwin::logic {

// No session and no connection: a search of the local network that always
// answers, with the broadcast's finds before the access point's.
PELLWIN_LOGIC_FUNCTION(UADiscovery) {
    auto reply = std::make_shared<UADiscovery::Resp>();
    const auto& pc = global::PrivateConf;
    uauser::WifiAP ap(pc.DiscoveryApAddrs);
    ap.SetSubnetBroadcasts(pc.DiscoverySubnetAddrs);
    const auto devices = ap.DiscoveryAll(pc.DiscoveryTarget, req.did(), req.class_code(), req.port(), req.timeoutms());
    for (const auto& d : devices) {
        auto* out = reply->add_devices();
        out->set_did(d.Did);
        out->set_ipaddr(d.Ipaddr);
        out->set_netmask(d.Netmask);
        out->set_lis_port(d.LisPort);
        out->set_sdk_ver(d.SdkVer);
        out->set_mode(d.Mode);
        out->set_lsign(d.Lsign);
        out->set_skill(d.Skill);
        out->set_iotdevice(d.IotDevice);
    }
    return Done(reply);
}

}  // namespace pellwin::logic
