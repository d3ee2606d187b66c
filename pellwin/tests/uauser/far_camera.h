// The fake camera in a peer namespace joined to the test's own by a veth
// on 192.168.9.0/24: the near end is 192.168.9.1, the camera answers from
// 192.168.9.2. Made in the test's namespace after testnet::isolate.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "camera_mode.h"
#include "support/run_key.h"
#include "testnet.h"

namespace pellwin::uauser::testing {

// Moves the test program into a network namespace of its own before the
// first test; Why() tells why it could not.
class IsolatedNamespace : public ::testing::Environment {
public:
    void SetUp() override { testnet::isolate(&why()); }
    static std::string& why() {
        static std::string w;
        return w;
    }
};

struct FarCamera {
    testnet::Peer far;
    std::unique_ptr<qerpc_peer::CameraMode> cam;
    bool linked = false;  // the veth pair was made
    std::string why;      // why there is no camera, when there is none

    // `prefix` names the two veth ends (prefix0 near, prefix1 far).
    explicit FarCamera(const std::string& prefix) {
        if (!far.ok()) {
            why = "no peer namespace";
            return;
        }
        const std::string farEnd = prefix + "1";
        if (!testnet::vethPair(prefix + "0", farEnd, far, "192.168.9.1/24", "192.168.9.2/24")) {
            why = "cannot make a veth pair here";
            return;
        }
        linked = true;
        far.run([&] {
            qerpc_peer::CameraMode::Config c;
            c.proto = "udp";
            c.key = testsupport::RunKey();
            c.device = farEnd;
            cam = std::make_unique<qerpc_peer::CameraMode>(c);
            if (!cam->Start(why)) cam.reset();
        });
    }
    // The camera's sockets and threads belong to the far namespace.
    ~FarCamera() {
        far.run([&] { cam.reset(); });
    }
};

}  // namespace pellwin::uauser::testing
