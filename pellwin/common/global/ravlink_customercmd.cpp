// The camera's custom command, relayed to the client and answered from the
// client's reply.
#include "baselib/common/format.h"
#include "common/global/global.h"
#include "common/global/ravlink_av.h"
#include "common/global/ravlink_calls.h"
#include "common/global/wsutil.h"
#include "logs/qelog.h"
#include "pbjson/decode.h"
#include "pbjson/encode.h"

namespace pellwin::global {
namespace {

std::string overWebsocket(const SessionByDid& s, const std::string& userid, const std::string& did,
                          const std::string& inCmd) {
    auto log = logs::DefaultLog();
    CustomCmd::Req req;
    if (auto st = pbjson::FromJson(inCmd, req); !st) {
        log->Errorf("CustomerCmdCB(), in_cmd: [%s], err: %s.", inCmd, st.error());
        return "";
    }
    auto body = pbjson::ToJson(req);
    if (!body) {
        log->Errorf("CustomerCmdCB(), in_cmd: [%s], err: %s.", inCmd, body.error());
        return "";
    }
    PendingCall call(s.Session);
    const std::string method = "CustomerCmdCB";
    const WsMsg msg{{"body", RawJson{body.value()}}, {"callid", call.Id()}, {"did", did}, {"method", method}};
    auto st = WebsocketWriteMsg(Sprintf("did: %s, method: %s, func: %s", did, method, "CustomerCmdCB"),
                                s.WebsocketConn, msg, *s.WebsocketLock);
    if (!st) {
        log->Warnf("CustomerCmdCB, wsutil.WriteServerBinary(websocket, wmsg), %s.", st.error());
        return "";
    }
    std::string text;
    if (call.Wait(kClientAnswerWait, text) != PendingCall::Outcome::Answered) {
        log->Errorf("CustomerCmdCB, Waiting 2 second, timeout.");
        return "";
    }
    auto answer = CheckCustomerCmdAnswer(text, did);
    return AnswerForCamera("CustomerCmdCB", answer, did, userid);
}

}  // namespace

std::string UserAgentCallbacks::CustomerCmdCB(const std::string& userid, const std::string& did,
                                              const std::string& json) {
    auto s = GetSessionInfoByDidAdv(userid, did);
    if (!s.CallbackURL.empty()) return callURL(json, s.CallbackURL + "/customercmdcb");
    if (s.WebsocketConn && s.Session && s.Session->SafeChan) return overWebsocket(s, userid, did, json);
    CustomCmd::Req req;
    (void)pbjson::FromJson(json, req);
    logs::DefaultLog()->Debugf("CustomerCmdCB, did: %s, arg_int: %v.", did, LogList(req.arg_int32()));
    return "";
}

}  // namespace pellwin::global
