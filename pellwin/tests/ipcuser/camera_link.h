// A camera of the qerpc peer's camera mode with one agent connection on the
// process's camera registry, optionally carrying connection attributes; and
// the check that a request got no answer: a LAN authentication with no user
// always gets one (104), so once its answer is in, an earlier request's
// answer would have been too.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "camera_mode.h"
#include "qerpc/tcpcliconn.h"
#include "support/run_key.h"
#include "uauser/conninfo.h"
#include "uauser/registry/cameraregistry.h"

namespace pellwin::ipcuser::testing {

using namespace std::chrono_literals;

constexpr uint64_t kLanAuth = 2650;

struct CameraLink {
    std::unique_ptr<qerpc_peer::CameraMode> cam;
    qerpc::RPCCliConnPtr conn;

    explicit CameraLink(uauser::ConnInfoPtr info) {
        qerpc_peer::CameraMode::Config cfg;
        cfg.key = testsupport::RunKey();
        cam = std::make_unique<qerpc_peer::CameraMode>(cfg);
        std::string error;
        EXPECT_TRUE(cam->Start(error)) << error;
        auto c = qerpc::DailNoReconn("tcp://127.0.0.1:" + std::to_string(cam->Port()), {}, uauser::CameraService(),
                                     30s, nullptr);
        if (!c.ok()) {
            ADD_FAILURE() << c.error().text();
            return;
        }
        conn = c.value();
        if (info) {
            EXPECT_TRUE(conn->SetAttr(std::any(info)).ok());
        }
        EXPECT_TRUE(cam->Peer().WaitLive(1, 30s));
    }
    ~CameraLink() {
        if (conn) (void)conn->Close();
        cam->Stop();
    }

    uint64_t Request(uint64_t cmdId, const std::string& json) {
        auto r = cam->Request(cmdId, json);
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().text());
        return r.ok() ? r.value() : 0;
    }
    std::optional<qerpc_peer::CameraFrame> Answer(uint64_t seq) { return cam->WaitAnswer(seq, 30s); }

    // True when `seq` got no answer by the time a later marker's came.
    bool Unanswered(uint64_t seq) {
        const uint64_t marker = Request(kLanAuth, "{}");
        auto m = Answer(marker);
        EXPECT_TRUE(m.has_value());
        if (!m) return false;
        EXPECT_EQ(m->frame.code, 104u);
        for (const auto& f : cam->Frames())
            if (f.frame.rpcType == packets::kRPCAnswer && f.frame.seq == seq) return false;
        return true;
    }
};

}  // namespace pellwin::ipcuser::testing
