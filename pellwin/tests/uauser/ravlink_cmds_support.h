// A connection dialled to a LAN camera of the qerpc peer's camera mode, and
// reading what the camera received, for the command wrapper tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ravlink_support.h"

namespace pellwin::uauser::testing {

struct CommandCamera {
    std::shared_ptr<RecordingSdkCB> sdk = std::make_shared<RecordingSdkCB>();
    ConfigPtr conf = TestConfig(sdk);
    LanCamera camera;
    LocalDevs local;
    RavlinkPtr link;

    explicit CommandCamera(const std::string& did, std::vector<CmdInfo> skills = {}) : camera(did, kNewKit) {
        camera.dev.SkillCmds = std::move(skills);
        local.SetDevs({camera.dev});
        link = NewRavlink(conf, std::make_shared<ConnCache>(conf), did, std::make_shared<RecordingCloseCB>());
        auto dialled = link->LanDailByDid(local);
        EXPECT_TRUE(dialled.ok()) << dialled.error().text();
    }
    ~CommandCamera() { (void)link->Close(); }

    qerpc_peer::CameraMode& cam() { return *camera.cam; }

    void Answer(uint64_t cmdId, const std::string& respJson, uint64_t code = 0) {
        std::string error;
        ASSERT_TRUE(cam().ScriptJson(cmdId, respJson, error, code)) << error;
    }

    // The requests of one command the camera received, in order.
    std::vector<qerpc_peer::CameraFrame> Requests(uint64_t cmdId) {
        std::vector<qerpc_peer::CameraFrame> out;
        for (auto& f : cam().Frames())
            if (f.frame.kind == packets::PacketKind::Cmd && f.frame.rpcType == packets::kRPCRequest &&
                f.frame.cmdId == cmdId)
                out.push_back(f);
        return out;
    }
    size_t RequestCount(uint64_t cmdId) { return Requests(cmdId).size(); }
};

}  // namespace pellwin::uauser::testing
