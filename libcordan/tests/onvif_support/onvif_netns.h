#pragma once
// Multicast tests run in a network namespace of their own: the test program
// moves into one before any thread starts, and the fake camera's discovery
// side lives in a peer namespace on the far end of a veth pair.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fake_onvif_discovery.h"
#include "support/namespaceenvironment.h"
#include "testnet.h"

namespace onvif_test {

using cordan_test::NamespaceEnvironment;
using cordan_test::namespaceProblem;

// A veth pair "onv0" (here: `subnet`.1/24 and `subnet`.3/24) to "onv0p" in
// a peer namespace (`subnet`.2/24), with the fake's discovery side there.
class DiscoveryLink {
public:
    explicit DiscoveryLink(const std::string& subnet, fake_onvif::DiscoveryScript script = {})
        : subnet_(subnet), peer_(std::make_unique<testnet::Peer>()) {
        if (!peer_->ok()) {
            problem_ = "cannot make the peer namespace";
            return;
        }
        if (!testnet::vethPair("onv0", "onv0p", *peer_, subnet + ".1/24", subnet + ".2/24") ||
            testnet::sh("ip addr add " + subnet + ".3/24 dev onv0") != 0) {
            problem_ = "cannot make the veth pair";
            return;
        }
        peer_->run([&] {
            camera_ = std::make_unique<fake_onvif::FakeOnvifDiscovery>(subnet + ".2", script);
            std::string why;
            if (!camera_->start(&why)) problem_ = "the fake cannot join the group: " + why;
        });
    }
    ~DiscoveryLink() {
        peer_->run([&] { camera_.reset(); });
        peer_.reset();
        testnet::sh("ip link del onv0");
    }

    const std::string& problem() const { return problem_; }
    std::string local(int host = 1) const { return subnet_ + "." + std::to_string(host); }
    std::string cameraAddress() const { return subnet_ + ".2"; }
    fake_onvif::FakeOnvifDiscovery& camera() { return *camera_; }

private:
    std::string subnet_;
    std::string problem_;
    std::unique_ptr<testnet::Peer> peer_;
    std::unique_ptr<fake_onvif::FakeOnvifDiscovery> camera_;
};

}  // namespace onvif_test
