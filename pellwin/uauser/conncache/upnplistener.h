// The agent's own way in through the local gateway: a camera server on a
// port of this host, mapped to the same outside port, and the process NAT
// record telling the platform about it. Cameras that dial in authenticate
// on the camera registry, whose LAN authentication hands them to the
// attempt waiting for their user. Only with the session's upnp setting on.
#pragma once

#include <memory>
#include <thread>

#include "qerpc/rpctcpserver.h"
#include "uauser/config.h"
#include "uauser/conncache/natrecord.h"
#include "uauser/igd.h"

namespace pellwin::uauser {

IgdSettings IgdSettingsOf(const Config& conf);

class UpnpListener {
public:
    ~UpnpListener();
    UpnpListener(const UpnpListener&) = delete;
    UpnpListener& operator=(const UpnpListener&) = delete;

    // The server and its mapping, with `upnp` 1, `upnp_protocol` 1, the
    // outside port and address in the record; none, with `upnp` 0 there,
    // when the setting is off or no gateway maps (logged).
    static std::unique_ptr<UpnpListener> Start(const IgdSettings& s, NatRecord& nat = ProcessNatRecord());

    // Deletes the mapping, stops the server and takes the mapping out of
    // the record. Once is enough; the destructor does it too.
    void Stop();

    int LocalPort() const { return localPort_; }

private:
    explicit UpnpListener(NatRecord& nat) : nat_(nat) {}
    NatRecord& nat_;
    std::unique_ptr<qerpc::RPCTCPServer> server_;
    std::thread serving_;
    std::unique_ptr<IgdMapping> mapping_;
    int localPort_ = 0;
};

// The process's one mapping, as its NAT record is one: made by the first
// holder with upnp on, kept while any holder keeps it, deleted with the
// last. None when the setting is off or no gateway maps.
std::shared_ptr<UpnpListener> HoldProcessMapping(const IgdSettings& s);

}  // namespace pellwin::uauser
