// Fake cameras for the LAN search tests: the qerpc peer's camera mode over
// udp under the run's key, on 127.0.0.N sharing one port.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "camera_mode.h"
#include "support/run_key.h"

namespace pellwin::uauser::testing {

inline std::unique_ptr<qerpc_peer::CameraMode> startCamera(const std::string& addr, uint16_t port,
                                                           std::string& error) {
    qerpc_peer::CameraMode::Config c;
    c.proto = "udp";
    c.key = testsupport::RunKey();
    c.bindAddr = addr;
    c.port = port;
    auto cam = std::make_unique<qerpc_peer::CameraMode>(c);
    if (!cam->Start(error)) return nullptr;
    return cam;
}

// n cameras on 127.0.0.1 .. 127.0.0.n, all on one free port (another
// program may hold the port on one of the addresses: then another port).
inline std::vector<std::unique_ptr<qerpc_peer::CameraMode>> startCameras(size_t n, std::string& error) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::vector<std::unique_ptr<qerpc_peer::CameraMode>> cams;
        auto first = startCamera("127.0.0.1", 0, error);
        if (!first) return {};
        const uint16_t port = first->Port();
        cams.push_back(std::move(first));
        for (size_t i = 1; i < n; ++i) {
            auto c = startCamera("127.0.0." + std::to_string(i + 1), port, error);
            if (!c) break;
            cams.push_back(std::move(c));
        }
        if (cams.size() == n) return cams;
    }
    return {};
}

// The fake answers nothing until the test pushes answers itself.
inline void silence(qerpc_peer::CameraMode& cam) {
    qerpc_peer::Reply r;
    r.silent = true;
    cam.Script(qerpc_peer::kDiscoveryCmd, r);
}

}  // namespace pellwin::uauser::testing
