#include "uauser/igd.h"

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>

#include <string>

#include "logs/qelog.h"

namespace pellwin::uauser {

namespace {

constexpr const char kMappingName[] = "pellwin";
constexpr unsigned char kSearchTtl = 2;
// Each kind of device searched for gets a wait of its own; asking for the
// gateway alone keeps the whole search within the bound.
constexpr const char kGatewayKind[] = "urn:schemas-upnp-org:device:InternetGatewayDevice:1";

// The gateway library takes any answer to the description request, an
// error page too; without a connection service there is nothing to ask.
bool describesGateway(const IGDdatas& d, const UPNPUrls& u) {
    return d.first.servicetype[0] != '\0' && u.controlURL && u.controlURL[0] != '\0';
}

}  // namespace

struct IgdMapping::Gateway {
    UPNPUrls urls{};
    IGDdatas data{};
    std::string lanAddr;
    bool filled = false;
    ~Gateway() {
        if (filled) FreeUPNPUrls(&urls);
    }
};

IgdMapping::IgdMapping(std::unique_ptr<Gateway> gw, int port, std::string externalIp)
    : gw_(std::move(gw)), port_(port), externalIp_(std::move(externalIp)) {}

IgdMapping::~IgdMapping() {
    const std::string port = std::to_string(port_);
    const int r = UPNP_DeletePortMapping(gw_->urls.controlURL, gw_->data.first.servicetype, port.c_str(), "TCP", nullptr);
    if (r != UPNPCOMMAND_SUCCESS)
        logs::DefaultLog()->Warnf("UPNP_DeletePortMapping(%s), %d.", port, r);
}

namespace {

bool usablePort(int port) { return port > 0 && port <= 65535; }

IgdMapping::Opener fixedPort(int localPort) {
    return [localPort](const std::string&) -> Result<int> { return localPort; };
}

}  // namespace

Result<std::unique_ptr<IgdMapping>> IgdMapping::Map(const IgdSettings& s, int localPort) {
    if (!usablePort(localPort)) return Error::Format("igd, local port %d refused", localPort);
    return Map(s, fixedPort(localPort));
}

Result<std::unique_ptr<IgdMapping>> IgdMapping::Map(const IgdSettings& s, const Opener& open) {
    auto gw = std::make_unique<Gateway>();
    char lan[64] = {0};
    if (!s.igdUrl.empty()) {
        if (UPNP_GetIGDFromUrl(s.igdUrl.c_str(), &gw->urls, &gw->data, lan, sizeof lan) != 1)
            return Error::Format("UPNP_GetIGDFromUrl(%s), no gateway", s.igdUrl);
        gw->filled = true;
        if (!describesGateway(gw->data, gw->urls))
            return Error::Format("UPNP_GetIGDFromUrl(%s), no gateway described there", s.igdUrl);
    } else {
        int error = 0;
        UPNPDev* devs = upnpDiscoverDevice(kGatewayKind, s.searchMs,
                                           s.multicastIf.empty() ? nullptr : s.multicastIf.c_str(), nullptr,
                                           UPNP_LOCAL_PORT_ANY, 0, kSearchTtl, &error);
        if (!devs) return Error::Format("upnpDiscoverDevice(), no gateway, error: %d", error);
        const int found = UPNP_GetValidIGD(devs, &gw->urls, &gw->data, lan, sizeof lan);
        freeUPNPDevlist(devs);
        if (found != 0) gw->filled = true;
        if (found != 1) return Error::Format("UPNP_GetValidIGD(), %d", found);
    }
    gw->lanAddr = lan;
    char external[40] = {0};
    if (UPNP_GetExternalIPAddress(gw->urls.controlURL, gw->data.first.servicetype, external) != UPNPCOMMAND_SUCCESS ||
        external[0] == '\0')
        return Error("UPNP_GetExternalIPAddress(), no address");
    auto opened = open(gw->lanAddr);
    if (!opened.ok()) return opened.error();
    const int localPort = opened.value();
    if (!usablePort(localPort)) return Error::Format("igd, local port %d refused", localPort);
    const std::string port = std::to_string(localPort);
    const int r = UPNP_AddPortMapping(gw->urls.controlURL, gw->data.first.servicetype, port.c_str(), port.c_str(),
                                      gw->lanAddr.c_str(), kMappingName, "TCP", nullptr, "0");
    if (r != UPNPCOMMAND_SUCCESS) return Error::Format("UPNP_AddPortMapping(%s), %d", port, r);
    return std::unique_ptr<IgdMapping>(new IgdMapping(std::move(gw), localPort, external));
}

std::unique_ptr<IgdMapping> MapIntoNat(const IgdSettings& s, int localPort, ::common::Natinfo& nat) {
    return MapIntoNat(s, fixedPort(localPort), nat);
}

std::unique_ptr<IgdMapping> MapIntoNat(const IgdSettings& s, const IgdMapping::Opener& open, ::common::Natinfo& nat) {
    nat.set_upnp(0);
    if (!s.upnp) return nullptr;
    auto m = IgdMapping::Map(s, open);
    if (!m.ok()) {
        logs::DefaultLog()->Warnf("UPnP mapping, %s.", m.error());
        return nullptr;
    }
    nat.set_upnp(1);
    nat.set_upnp_protocol(1);
    nat.set_upnp_port(m.value()->ExternalPort());
    nat.set_external_ip(m.value()->ExternalIp());
    return std::move(m).value();
}

}  // namespace pellwin::uauser
