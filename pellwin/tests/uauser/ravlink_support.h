// A LAN camera of the qerpc peer's camera mode listed in the local device
// list, the close callback that records its calls, and the settings the
// connection is made with.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "camera_mode.h"
#include "recording_sdkcb.h"
#include "testsupport/wait.h"
#include "support/run_key.h"
#include "uauser/localdevs.h"
#include "uauser/ravlink/ravlink.h"

namespace pellwin::uauser::testing {

using namespace std::chrono_literals;

// A kit above the LAN threshold and one at it.
inline constexpr const char* kNewKit = "2.00.04.16_20240101";
inline constexpr const char* kOldKit = "2.00.04.15_20230101";
inline constexpr const char* kSalt = "lan-salt-7f3a";

struct CloseCall {
    std::string userid, did, text;
};

class RecordingCloseCB : public RavlinkCB {
public:
    void CloseCB(const std::string& userid, const std::string& did, const std::string& connText) override {
        std::lock_guard<std::mutex> l(mu_);
        calls_.push_back(CloseCall{userid, did, connText});
    }
    std::vector<CloseCall> Calls() const {
        std::lock_guard<std::mutex> l(mu_);
        return calls_;
    }
    size_t Count() const { return Calls().size(); }

private:
    mutable std::mutex mu_;
    std::vector<CloseCall> calls_;
};

struct LanCamera {
    std::unique_ptr<qerpc_peer::CameraMode> cam;
    DeviceInfo dev;

    // Without a script the camera checks kSalt and, of a newer kit, speaks
    // under the key it hands out, as such cameras do.
    LanCamera(const std::string& did, const std::string& kit,
              std::optional<qerpc_peer::LanAuthScript> given = std::nullopt) {
        qerpc_peer::LanAuthScript script;
        if (given) script = *given;
        else script.switchKey = kit == kNewKit;
        qerpc_peer::CameraMode::Config cfg;
        cfg.key = testsupport::RunKey();
        cam = std::make_unique<qerpc_peer::CameraMode>(cfg);
        std::string error;
        EXPECT_TRUE(cam->Start(error)) << error;
        if (script.salt.empty()) script.salt = kSalt;
        cam->ScriptLanAuth(script);
        switches = script.switchKey;
        sessionKey = Bytes(script.sessionKey.begin(), script.sessionKey.end());
        dev.Did = did;
        dev.Ipaddr = "127.0.0.1";
        dev.LisPort = cam->Port();
        dev.SdkVer = kit;
        dev.Lsign = kSalt;
    }
    ~LanCamera() { cam->Stop(); }

    // A camera that switches keys does so once its LanAuth answer is on the
    // wire, so a frame it starts as soon as the dial returned may still go
    // under the old key, which the agent no longer reads. True once it
    // speaks under the key it handed out.
    bool WaitSwitchedKey() const {
        return ostrel::testsupport::waitUntil([&] { return cam->Peer().CurrentKey() == sessionKey; });
    }

    bool switches = false;
    Bytes sessionKey;
};

// The session's settings with a user and the recording callbacks.
inline ConfigPtr TestConfig(const std::shared_ptr<RecordingSdkCB>& cb) {
    auto conf = NewConfig(cb);
    EXPECT_TRUE(conf->SetUserPass("user-1", "pass-1").ok());
    return conf;
}

}  // namespace pellwin::uauser::testing
