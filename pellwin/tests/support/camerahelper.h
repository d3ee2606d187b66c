// Cameras of the qerpc peer's camera mode on 127.0.0.1 that the agent
// reaches the LAN way: each answers the LAN search from a responder of its
// own, the search's finds fill the local device list (outside factory mode
// nothing else does), and OpenCamera then asks the agent to open the
// camera through whichever front end the test drives.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OpenDevice.pb.h"
#include "camera_mode.h"
#include "common/global/global.h"
#include "common/global/ravlink_av.h"
#include "common/global/startup.h"
#include "common/global/valuectx.h"
#include "logic/lopendevice.h"
#include "support/run_key.h"
#include "uauser/wifiap.h"

namespace pellwin::testsupport {

// A kit above the LAN threshold (it takes the key the camera hands out)
// and the salt of the cameras' LAN authentication.
inline constexpr const char* kCameraKit = "2.00.04.16_20240101";
inline constexpr const char* kCameraSalt = "lan-salt-7f3a";

// What one open came back with: code 0 and no text on success.
struct OpenOutcome {
    uint64_t code = 0;
    std::string error;
    std::string localip;
};

// The front end a test opens devices through: (session id, did) -> outcome.
using OpenDeviceFace = std::function<OpenOutcome(const std::string& sessionId, const std::string& did)>;

// A session as CreateSession leaves it for these tests: the agent's device
// callbacks on its connection settings (so frames and close notices reach
// it), an empty A/V queue, in the session table.
inline global::SessionInfoPtr CameraSession(const std::string& user, const std::string& id) {
    auto s = std::make_shared<global::SessionInfo>();
    s->Username = user;
    s->SessionID = id;
    s->UserConfig = uauser::NewConfig(global::UserAgentCB());
    EXPECT_TRUE(s->UserConfig->SetUserPass(user, "pw-" + user).ok());
    s->AVQueue = std::make_shared<global::AVList>();
    s->SafeChan = std::make_shared<global::ReplyRegistry>();
    (void)global::SessionCache.Set(id, s);
    return s;
}

// The request context a front end hands the logic once its pre-check found
// the session.
inline qorvtx::ContextPtr SessionContext(const global::SessionInfoPtr& s, int32_t reqType = 1) {
    auto v = std::make_shared<global::CtxValue>();
    v->ReqType = reqType;
    v->RemoteIP = "127.0.0.1";
    v->Token = s;
    return qorvtx::Context::Background()->WithValue(global::ctxKey(), std::any(v));
}

// The logic itself, with the session looked up as the pre-check does.
inline OpenOutcome OpenThroughLogic(const std::string& sessionId, const std::string& did) {
    auto s = global::SessionCache.Get(sessionId);
    if (!s.ok()) return {120, "SessionId: " + sessionId + ", 不存在", ""};
    OpenDevice::Req req;
    req.set_session_id(sessionId);
    req.set_did(did);
    auto [reply, code, err] = logic::LOpenDevice(SessionContext(s.value()), req);
    return {code, err ? err->text() : std::string(), reply ? reply->localip() : std::string()};
}

class LanCameras {
public:
    LanCameras() = default;
    ~LanCameras() {
        global::FactoryLocalDevs().SetDevs({});
        for (auto& [did, cam] : cams_) cam->Stop();
    }
    LanCameras(const LanCameras&) = delete;
    LanCameras& operator=(const LanCameras&) = delete;

    // A started camera with its search responder. Each link starts under
    // the run's key, as a camera that reconnects does, and then speaks
    // under the session key it hands out.
    qerpc_peer::CameraMode& Add(const std::string& did) {
        qerpc_peer::CameraMode::Config cfg;
        cfg.key = RunKey();
        cfg.freshKeyPerLink = true;
        auto cam = std::make_unique<qerpc_peer::CameraMode>(cfg);
        std::string error;
        EXPECT_TRUE(cam->Start(error)) << did << ": " << error;
        cam->ScriptLanAuth(LanAuth());
        qerpc_peer::DiscoveryReply answer(did);
        answer.sdkVer = kCameraKit;
        answer.lsign = kCameraSalt;
        EXPECT_TRUE(cam->ServeDiscovery(answer, error)) << did << ": " << error;
        std::lock_guard<std::mutex> l(mu_);
        auto& slot = cams_[did];
        slot = std::move(cam);
        return *slot;
    }

    qerpc_peer::CameraMode& Camera(const std::string& did) {
        std::lock_guard<std::mutex> l(mu_);
        return *cams_.at(did);
    }

    // The script every camera starts with; change it per camera with
    // Camera(did).ScriptLanAuth.
    static qerpc_peer::LanAuthScript LanAuth() {
        qerpc_peer::LanAuthScript s;
        s.salt = kCameraSalt;
        s.switchKey = true;
        return s;
    }

    // Searches for the cameras at their responders, all at once, and hands
    // what was found to the local device list. False when a camera did not
    // answer.
    bool ListOnLan(const std::vector<std::string>& dids, std::string& error) {
        std::vector<std::future<std::vector<uauser::DeviceInfo>>> searches;
        for (const auto& did : dids) {
            const uint16_t port = Camera(did).DiscoveryPort();
            searches.push_back(std::async(std::launch::async, [did, port] {
                uauser::WifiAP ap(std::vector<std::string>{});
                ap.SetSubnetBroadcasts({});
                return ap.DiscoveryAll("127.0.0.1", did, "", port, 500);
            }));
        }
        std::lock_guard<std::mutex> l(mu_);
        bool all = true;
        for (size_t i = 0; i < searches.size(); ++i) {
            auto found = searches[i].get();
            bool seen = false;
            for (auto& d : found) {
                if (d.Did != dids[i]) continue;
                seen = true;
                listed_[d.Did] = d;
            }
            if (!seen) {
                all = false;
                error += (error.empty() ? "" : ", ") + dids[i] + " did not answer the search";
            }
        }
        std::vector<uauser::DeviceInfo> devs;
        for (const auto& [did, d] : listed_) devs.push_back(d);
        global::FactoryLocalDevs().SetDevs(devs);
        return all;
    }

    // Lists the camera and asks the agent to open it through `face`.
    OpenOutcome OpenCamera(const global::SessionInfoPtr& session, const std::string& did,
                           const OpenDeviceFace& face = OpenThroughLogic) {
        std::string error;
        if (!Listed(did) && !ListOnLan({did}, error)) return {99, error, ""};
        return face(session->SessionID, did);
    }

    bool Listed(const std::string& did) {
        std::lock_guard<std::mutex> l(mu_);
        return listed_.count(did) != 0;
    }

    // A connection the open command cannot make (under a session id no
    // session has, say): dialled the LAN way and stored as the open's last
    // step stores it. The camera must be listed.
    global::ConnectionInfoPtr RegisterLink(const std::string& user, const std::string& sessionId,
                                           const std::string& did, const uauser::ConfigPtr& conf) {
        auto ci = std::make_shared<global::ConnectionInfo>();
        ci->Openms = NowMs();
        ci->SessionID = sessionId;
        ci->Did = did;
        ci->Conn = uauser::NewRavlink(conf, nullptr, did, global::SharedHandleClose());
        auto dialled = ci->Conn->LanDailByDid(global::FactoryLocalDevs());
        EXPECT_TRUE(dialled.ok()) << did << ": " << (dialled.ok() ? "" : dialled.error().text());
        ci->Openokms = NowMs();
        (void)global::ConnectionCache.Set(global::ConnKey(user, did), ci);
        return ci;
    }

    static int64_t NowMs() {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    }

private:
    std::mutex mu_;
    std::map<std::string, std::unique_ptr<qerpc_peer::CameraMode>> cams_;
    std::map<std::string, uauser::DeviceInfo> listed_;
};

// The connection the agent holds for the user's camera, if any.
inline uauser::RavlinkPtr StoredLink(const std::string& user, const std::string& did) {
    auto [link, ok] = global::GetRavlink(user, did);
    return ok ? link : nullptr;
}

}  // namespace pellwin::testsupport
