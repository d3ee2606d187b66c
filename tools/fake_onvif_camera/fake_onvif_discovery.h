#pragma once
// Fake ONVIF camera, WS-Discovery side: joins 239.255.255.250:3702 on one
// interface address (inside a test's network namespace) and answers each
// probe with a probe match by unicast to its sender. Scripts: what RelatesTo
// carries, the XAddrs and Scopes entries, whether to answer at all; and any
// match or raw datagram can be sent on demand. Every probe is recorded.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "camera_scopes.h"

namespace fake_onvif {

struct SeenProbe {
    std::chrono::steady_clock::time_point at;
    std::string source;  // sender address
    uint16_t sourcePort = 0;
    bool parsed = false;  // a SOAP 1.2 envelope with a WS-Discovery Probe
    std::string messageId;
    std::string action;
    std::string to;
    std::vector<std::pair<std::string, std::string>> types;  // namespace, local name
};

// How the camera reads one datagram on the discovery port (parsed false when
// it is not a probe).
SeenProbe readProbe(const std::string& bytes);

struct DiscoveryScript {
    enum class RelatesTo { Echo, None, Foreign };
    RelatesTo relatesTo = RelatesTo::Echo;
    std::string foreignId = "uuid:00000000-0000-4000-8000-000000000000";
    std::vector<std::string> xaddrs;  // empty: http://<address>/onvif/device_service
    std::vector<std::string> scopes = scopeUris(ScopeState{});  // a camera's own: scopeUris(state.scopes)
    bool answer = true;
};

class FakeOnvifDiscovery {
public:
    // `address` is this camera's address on the interface that joins the group.
    explicit FakeOnvifDiscovery(std::string address, DiscoveryScript script = {});
    ~FakeOnvifDiscovery();
    FakeOnvifDiscovery(const FakeOnvifDiscovery&) = delete;
    FakeOnvifDiscovery& operator=(const FakeOnvifDiscovery&) = delete;

    // False (with the reason) when the group cannot be joined here.
    bool start(std::string* why = nullptr);
    void stop();

    void setScript(const DiscoveryScript& script);
    std::vector<SeenProbe> probes() const;
    void clearProbes();

    // A probe match as the script would send it, with this RelatesTo text
    // (and these XAddrs entries, when given).
    std::string probeMatch(const std::string& relatesTo, const std::vector<std::string>& xaddrs = {}) const;
    void sendTo(const std::string& ip, uint16_t port, const std::string& bytes);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace fake_onvif
