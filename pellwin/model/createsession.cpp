#include <chrono>

#include "baselib/common/clock.h"
#include "common/global/conf.h"
#include "common/global/global.h"
#include "model/session.h"
#include "model/sessiontasks.h"
#include "pbjson/text.h"
#include "uauser/conncache/natdetect.h"
#include "util/util.h"

namespace pellwin::model {
namespace {

// The request as the log prints it: secrets never leave here.
std::string maskedRequest(const CreateSession::Req& req) {
    CreateSession::Req shown = req;
    if (!shown.pass().empty()) shown.set_pass("******");
    if (!shown.client_seckey().empty()) shown.set_client_seckey("******");
    return pbjson::String(shown);
}

}  // namespace

uauser::ConfigPtr SessionConfig(const CreateSession::Req& req) {
    const auto& pc = global::PrivateConf;
    auto conf = std::make_shared<uauser::Config>(global::UserAgentCB());
    conf->upnp = true;
    conf->upnpIgdUrl = pc.UpnpIgdUrl;
    conf->upnpMulticastIf = pc.UpnpMulticastIf;
    // A refused setter leaves the setting as it was; creation goes on.
    if (!req.client_id().empty()) {
        (void)conf->SetClientID(req.client_id(), req.client_seckey());
    } else {
        (void)conf->SetClientID(pc.DefaultClientID, pc.DefaultClientSecret);
    }
    (void)conf->SetUserPass(req.user(), req.pass());
    conf->iotgwAddr = req.iotgw();
    conf->iotgwPort = static_cast<int>(pc.IotgwPort);
    for (const char* scheme : {"udp", "tcp"})
        for (int64_t port : pc.GlbsPorts)
            (void)conf->AddGlbsAddr(std::string(scheme) + "://" + req.glbs() + ":" + std::to_string(port));
    if (pc.Factory.Enable) {
        conf->failhb = 10;
        conf->failms = 10 * conf->hbms;
    }
    return conf;
}

LogicResult<CreateSession::Resp> MCreateSession(const qorvtx::ContextPtr& ctx, const CreateSession::Req& req) {
    auto resp = std::make_shared<CreateSession::Resp>();
    auto log = logs::DefaultLog();
    const std::string reqId = ctx ? ctx->GetReqId() : std::string();
    const std::string& user = req.user();

    log->Debugf("CS req_id: %s, user: %s ,req: %s", reqId, user, maskedRequest(req));
    log->Debugf("CS req_id: %s, user: %s ,GetSessionByUser start", reqId, user);
    const std::string oldId = global::GetSessionByUser(user);
    log->Debugf("CS req_id: %s, user: %s ,GetSessionByUser end", reqId, user);
    auto si = std::make_shared<global::SessionInfo>();
    si->SessionID = util::GetUUIDCanonical();
    if (!oldId.empty()) {
        log->Debugf("CS req_id: %s, user: %s , 已有session: %s", reqId, user, oldId);
        auto old = global::SessionCache.Get(oldId);
        if (!old.ok()) {
            log->Warnf("CS req_id: %s, user: %s , SessionCache.Get(%s), err: %s.", reqId, user, oldId, old.error());
        } else {
            global::SessionCache.Remove(oldId);
            log->Warnf("global.SessionCache.Remove(sid), remove sid: %s, ok, close conn starting...", oldId);
            auto oldSession = old.value();
            // Without a WebSocket the old session's connections stay open
            // and serve the new one; recorded under the removed id, pushes
            // and clean-ups would never find them. Moved before the new
            // session is published, so none of its commands misses one.
            if (!oldSession->WebsocketConn()) MoveSessionConns(oldId, si->SessionID, user);
            if (!SessionTasks().Spawn([oldSession, reqId, user] { ReplaceSession(oldSession, reqId, user); }))
                ReplaceSession(oldSession, reqId, user);
        }
    }

    log->Debugf("CS req_id: %s, user: %s , 新的session: %s", reqId, user, si->SessionID);
    si->BleWifi = std::make_shared<uauser::LocalConnData>(global::PrivateConf.LocalConnKey);
    si->Username = user;
    si->SetLastPingSec(::pellwin::common::GetTimeSec());
    si->SafeChan = std::make_shared<global::ReplyRegistry>();
    si->UserConfig = SessionConfig(req);

    si->UserConnCache = std::make_shared<uauser::ConnCache>(si->UserConfig);
    if (auto st = si->UserConnCache->Start(); !st.ok())
        log->Warnf("CS req_id: %s, user: %s , user.NewConnCache.Start(), %s.", reqId, user, st.error());
    uauser::NatDetect(si->UserConnCache, si->UserConfig, "", "", "");
    si->AVQueue = std::make_shared<global::AVList>();

    (void)global::SessionCache.Set(si->SessionID, si);
    resp->set_session_id(si->SessionID);
    log->Debugf("CS req_id: %s, user: %s , session: %s , 创建完毕", reqId, user, si->SessionID);
    return {resp, 0, std::nullopt};
}

}  // namespace pellwin::model
