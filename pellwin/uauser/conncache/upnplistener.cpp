#include "uauser/conncache/upnplistener.h"

#include <mutex>

#include "baselib/common/format.h"
#include "logs/qelog.h"
#include "uauser/registry/cameraregistry.h"

namespace pellwin::uauser {

namespace {

Result<int> portOf(const std::string& addr) {
    const auto colon = addr.rfind(':');
    if (colon == std::string::npos) return Error::Format("camera server, no port in %s", addr);
    try {
        return std::stoi(addr.substr(colon + 1));
    } catch (const std::exception&) {
        return Error::Format("camera server, no port in %s", addr);
    }
}

void clearMapping(::common::Natinfo& n) {
    n.set_upnp(0);
    n.clear_upnp_protocol();
    n.clear_upnp_port();
}

}  // namespace

IgdSettings IgdSettingsOf(const Config& conf) {
    IgdSettings s;
    s.upnp = conf.upnp;
    s.igdUrl = conf.upnpIgdUrl;
    s.multicastIf = conf.upnpMulticastIf;
    return s;
}

std::unique_ptr<UpnpListener> UpnpListener::Start(const IgdSettings& s, NatRecord& nat) {
    std::unique_ptr<UpnpListener> l(new UpnpListener(nat));
    // The server listens where the gateway reaches this host, and only once
    // a gateway answered.
    auto open = [&l](const std::string& lanAddr) -> Result<int> {
        if (lanAddr.empty()) return Error("camera server, the gateway named no local address");
        auto made = qerpc::NewRPCTCPServer(Sprintf("tcp://%s:0", lanAddr), {});
        if (!made.ok()) return made.error();
        auto port = portOf(made.value()->Addr());
        if (!port.ok()) return port.error();
        l->server_ = std::move(made).value();
        l->server_->Service = CameraService();
        l->serving_ = std::thread([srv = l->server_.get()] { (void)srv->Serve(); });
        l->localPort_ = port.value();
        return port;
    };
    ::common::Natinfo filled;
    l->mapping_ = MapIntoNat(s, open, filled);
    if (!l->mapping_) {
        nat.Update(clearMapping);
        return nullptr;  // the destructor stops a server the failed mapping left
    }
    nat.Update([&filled](::common::Natinfo& n) {
        n.set_upnp(filled.upnp());
        n.set_upnp_protocol(filled.upnp_protocol());
        n.set_upnp_port(filled.upnp_port());
        n.set_external_ip(filled.external_ip());
    });
    logs::DefaultLog()->Infof("UPnP, camera server on %s mapped to %s:%d.", l->server_->Addr(),
                              filled.external_ip(), filled.upnp_port());
    return l;
}

void UpnpListener::Stop() {
    if (mapping_) {
        const int port = mapping_->ExternalPort();
        mapping_.reset();
        // A mapping made since (by the next holder) stays in the record.
        nat_.Update([port](::common::Natinfo& n) {
            if (n.upnp_port() == port) clearMapping(n);
        });
    }
    if (server_) {
        server_->Stop();
        if (serving_.joinable()) serving_.join();
        server_.reset();
    }
}

UpnpListener::~UpnpListener() { Stop(); }

std::shared_ptr<UpnpListener> HoldProcessMapping(const IgdSettings& s) {
    if (!s.upnp) return nullptr;
    static std::mutex mu;
    static std::weak_ptr<UpnpListener> held;
    std::lock_guard<std::mutex> l(mu);
    if (auto live = held.lock()) return live;
    std::shared_ptr<UpnpListener> made = UpnpListener::Start(s);
    held = made;
    return made;
}

}  // namespace pellwin::uauser
