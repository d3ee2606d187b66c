#pragma once
// The client's cloud live view against the real agent: the built pellwin as
// a child process (a generated -c file, its token in the environment), the
// fake account service it checks logins at, the fake directory that names a
// UPnP mapping for the camera, and a camera of the qerpc peer's camera mode
// that answers LAN authentication and the live-view commands. The client
// side is QorvNetSDK with the agent's port, token and the addresses that
// createsession hands on. Everything listens on loopback; a test program
// that uses it moves into a network namespace of its own before any thread
// starts (testnet::isolate, the reason kept in namespaceProblem()), so the
// agent's searches stay on the machine and the directory can take its
// fixed ports.
#include <QString>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "agent_process.h"
#include "camera/camera_mode.h"
#include "fake_cloud.h"
#include "fake_glbs.h"

namespace cloudtest {

// Why the program could not move into a namespace of its own (empty: it did).
std::string& namespaceProblem();

class AgentRig {
public:
    static constexpr const char* kDid = "cam-e2e-1";
    static constexpr const char* kUserId = "u-e2e-1";
    // The password hash storeSessionInputs hands createsession.
    static constexpr const char* kPassHash = "0123456789abcdef0123456789abcdef";

    AgentRig();
    ~AgentRig();
    AgentRig(const AgentRig&) = delete;
    AgentRig& operator=(const AgentRig&) = delete;

    // Empty once everything runs; else what did not start.
    const std::string& startError() const { return error_; }

    uint16_t agentPort() const { return httpPort_; }
    const std::string& token() const { return token_; }
    const std::string& clientSecret() const { return clientSecret_; }
    pellwin::app::testing::AgentProcess& agent() { return *agent_; }
    std::string agentLog() const;
    qerpc_peer::CameraMode& camera() { return *camera_; }
    // What the directory got, on all its ports.
    std::vector<qerpc_peer::Frame> directoryFrames() const;

    // The client's createSession; a time-out (-100) is tried again, twice.
    int createSession();

    // Frames the camera received of `cmdId`, requests only.
    std::vector<qerpc_peer::CameraFrame> cameraRequests(uint64_t cmdId) const;
    bool waitCameraRequests(uint64_t cmdId, size_t n, std::chrono::milliseconds timeout) const;

private:
    std::string error_;
    pellwin::app::testing::TempDir dir_;
    std::string keyText_, token_, clientId_, clientSecret_, logFile_;
    uint16_t httpPort_ = 0;
    std::unique_ptr<fake_cloud::FakeCloud> cloud_;
    std::vector<std::unique_ptr<fake_glbs::FakeGlbs>> glbs_;  // one per port
    std::unique_ptr<qerpc_peer::CameraMode> camera_;
    std::unique_ptr<pellwin::app::testing::AgentProcess> agent_;

    std::string writeConfig();
};

}  // namespace cloudtest
