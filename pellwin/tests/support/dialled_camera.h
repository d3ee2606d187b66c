// A LAN camera of the qerpc peer's camera mode, dialled for a session and
// kept in the connection table as the session's own connection, and a
// close callback that looks for the client the way the close notice does.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/global/global.h"
#include "uauser/ravlink_support.h"

namespace pellwin::testsupport {

// Each close of a connected link: whether the table still led to the
// session that opened it, and whether that session had a WebSocket.
class ClientLookupCloseCB : public uauser::RavlinkCB {
public:
    struct Call {
        std::string userid, did;
        bool sessionFound = false;
        bool websocketFound = false;
    };
    void CloseCB(const std::string& userid, const std::string& did, const std::string&) override {
        auto found = global::GetSessionInfoByDidAdv(userid, did);
        std::lock_guard<std::mutex> l(mu_);
        calls_.push_back(Call{userid, did, found.Session != nullptr, found.WebsocketConn != nullptr});
    }
    std::vector<Call> Calls() const {
        std::lock_guard<std::mutex> l(mu_);
        return calls_;
    }

private:
    mutable std::mutex mu_;
    std::vector<Call> calls_;
};

class DialledCamera {
public:
    DialledCamera(const global::SessionInfoPtr& s, const std::string& did, uauser::RavlinkCBPtr cb)
        : camera_(did, uauser::testing::kNewKit) {
        uauser::LocalDevs local;
        local.SetDevs({camera_.dev});
        auto cache = s->UserConnCache ? s->UserConnCache : std::make_shared<uauser::ConnCache>(s->UserConfig);
        info_ = std::make_shared<global::ConnectionInfo>();
        info_->SessionID = s->SessionID;
        info_->Did = did;
        info_->Conn = uauser::NewRavlink(s->UserConfig, cache, did, std::move(cb));
        auto dialled = info_->Conn->LanDailByDid(local);
        EXPECT_TRUE(dialled.ok()) << did << ": " << (dialled.ok() ? "" : dialled.error().text());
        EXPECT_TRUE(camera_.cam->Peer().WaitLive(1, std::chrono::seconds(10))) << did;
        (void)global::ConnectionCache.Set(global::ConnKey(s->Username, did), info_);
    }
    ~DialledCamera() { (void)info_->Conn->Close(); }
    DialledCamera(const DialledCamera&) = delete;
    DialledCamera& operator=(const DialledCamera&) = delete;

    const global::ConnectionInfoPtr& Info() const { return info_; }
    const uauser::RavlinkPtr& Link() const { return info_->Conn; }
    qerpc_peer::CameraMode& Camera() { return *camera_.cam; }

    // The camera has seen the agent's side of its link go.
    bool CameraSawClose() { return camera_.cam->Peer().WaitLive(0, std::chrono::seconds(20)); }
    // The link is up at both ends right now.
    bool Connected() {
        return info_->Conn->State() == uauser::Ravlink::kStateConnected && camera_.cam->Peer().Live() == 1;
    }

private:
    uauser::testing::LanCamera camera_;
    global::ConnectionInfoPtr info_;
};

}  // namespace pellwin::testsupport
