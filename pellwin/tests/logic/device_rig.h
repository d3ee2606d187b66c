// Sessions with real connection settings, the request context that carries
// one, a bound WebSocket pair, and cameras of the qerpc peer's camera mode
// listed where the LAN dial looks them up.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OpenDevice.pb.h"
#include "common/global/conf.h"
#include "common/global/global.h"
#include "common/global/startup.h"
#include "common/global/valuectx.h"
#include "common/global/wswriter.h"
#include "support/live_server.h"
#include "support/websocket_pair.h"
#include "uauser/ravlink_support.h"

namespace pellwin::logic::testing {

// A camera of a newer kit on the LAN that starts every connection under
// the run's key and then speaks under the one it hands out.
struct LanCamera {
    std::unique_ptr<qerpc_peer::CameraMode> cam;
    uauser::DeviceInfo dev;

    explicit LanCamera(const std::string& did) {
        qerpc_peer::CameraMode::Config cfg;
        cfg.key = testsupport::RunKey();
        cfg.freshKeyPerLink = true;
        cam = std::make_unique<qerpc_peer::CameraMode>(cfg);
        std::string error;
        EXPECT_TRUE(cam->Start(error)) << error;
        cam->ScriptLanAuth(Script());
        dev.Did = did;
        dev.Ipaddr = "127.0.0.1";
        dev.LisPort = cam->Port();
        dev.SdkVer = uauser::testing::kNewKit;
        dev.Lsign = uauser::testing::kSalt;
    }
    ~LanCamera() { cam->Stop(); }
    static qerpc_peer::LanAuthScript Script() {
        qerpc_peer::LanAuthScript s;
        s.salt = uauser::testing::kSalt;
        s.switchKey = true;
        return s;
    }
};

// What a case leaves behind, in the order the stream tests end it: the live
// sessions of the server, then every device connection (closed first), then
// every session.
inline void CloseLiveSessions(const testsupport::LiveServer& live) {
    std::vector<std::string> ids;
    live.srv->Session->RangeSession([&](const std::string& id, const qorvlivesrv::SessionPtr&) { ids.push_back(id); });
    for (const auto& id : ids) live.srv->Session->CloseSession(id);
}
inline void CloseAndForgetConnections() {
    (void)global::ConnectionCache.IterCb([](const std::string& k, const global::ConnectionInfoPtr& ci) {
        if (ci && ci->Conn) (void)ci->Conn->Close();
        global::ConnectionCache.Remove(k);
    });
}
inline void ForgetSessions() {
    (void)global::SessionCache.IterCb(
        [](const std::string& k, const global::SessionInfoPtr&) { global::SessionCache.Remove(k); });
}

inline global::SessionInfoPtr makeSession(const std::string& user, const std::string& id) {
    auto s = std::make_shared<global::SessionInfo>();
    s->Username = user;
    s->SessionID = id;
    s->UserConfig = uauser::NewConfig(global::UserAgentCB());
    EXPECT_TRUE(s->UserConfig->SetUserPass(user, "pass-1").ok());
    s->AVQueue = std::make_shared<global::AVList>();
    s->SafeChan = std::make_shared<global::ReplyRegistry>();
    (void)global::SessionCache.Set(id, s);
    return s;
}

inline qorvtx::ContextPtr ctxOf(const global::SessionInfoPtr& s) {
    auto v = std::make_shared<global::CtxValue>();
    v->Token = s;
    v->ReqType = 2;
    return qorvtx::Context::Background()->WithValue(global::ctxKey(), std::any(v));
}

// The client end of a session's WebSocket; drop the session's socket
// before the pair goes.
struct BoundClient {
    testsupport::WebSocketPair pair;
    std::shared_ptr<global::QueuedWebsocket> ws;
    global::SessionInfoPtr session;
    explicit BoundClient(const global::SessionInfoPtr& s) : session(s) {
        ws = global::QueuedWebsocket::Make(pair.TakeServerSocket(), {});
        pair.RunIo();
        s->SetWebsocketConn(ws);
    }
    ~BoundClient() { session->SetWebsocketConn(nullptr); }
};

// Cameras the LAN dial finds; each new one is added to the list.
class Cameras {
public:
    LanCamera& Add(const std::string& did) {
        cams_.push_back(std::make_unique<LanCamera>(did));
        std::vector<uauser::DeviceInfo> devs;
        for (const auto& c : cams_) devs.push_back(c->dev);
        global::FactoryLocalDevs().SetDevs(devs);
        return *cams_.back();
    }
    ~Cameras() { global::FactoryLocalDevs().SetDevs({}); }

private:
    std::vector<std::unique_ptr<LanCamera>> cams_;
};

inline OpenDevice::Req openReq(const global::SessionInfoPtr& s, const std::string& did) {
    OpenDevice::Req r;
    r.set_session_id(s->SessionID);
    r.set_did(did);
    return r;
}

// Factory mode for the life of the value.
struct FactoryMode {
    FactoryMode() { global::PrivateConf.Factory.Enable = true; }
    ~FactoryMode() { global::PrivateConf.Factory.Enable = false; }
};

}  // namespace pellwin::logic::testing
