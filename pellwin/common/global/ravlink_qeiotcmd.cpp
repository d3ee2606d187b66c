// IoT commands: the camera's request relayed to the client and answered
// from the client's reply, and the broker's pushed commands to the user's
// session.
#include <rapidjson/document.h>

#include <strings.h>

#include <limits>

#include "baselib/common/format.h"
#include "common/global/global.h"
#include "common/global/ravlink_av.h"
#include "common/global/ravlink_calls.h"
#include "common/global/wsutil.h"
#include "logs/qelog.h"
#include "pbjson/decode.h"
#include "pbjson/encode.h"
#include "pbjson/parsedoc.h"
#include "qemq/callqeiotcmd.h"

namespace pellwin::global {
namespace {

std::string connOverWebsocket(const SessionByDid& s, const std::string& userid, const std::string& did,
                              const std::string& inCmd) {
    auto log = logs::DefaultLog();
    const std::string remote = s.WebsocketConn->RemoteAddr();
    log->Debugf("ConnQeiotCmdCB, did: %s, uid: %s, websocket: %s calling...", did, userid, remote);
    ::common::QeiotCmd cmd;
    auto st = DecodeIotRequest(inCmd, did, cmd);
    if (!st) {
        log->Errorf("ConnQeiotCmdCB(), did: %s, uid: %s, in_cmd: [%s], err: %s.", did, userid, inCmd, st.error());
        return "";
    }
    auto body = pbjson::ToJson(cmd);
    if (!body) {
        log->Errorf("ConnQeiotCmdCB(), did: %s, uid: %s, in_cmd: [%s], err: %s.", did, userid, inCmd, body.error());
        return "";
    }
    PendingCall call(s.Session);
    const std::string method = "ConnQeiotCmdCB";
    const WsMsg msg{{"body", RawJson{body.value()}}, {"callid", call.Id()}, {"method", method}};
    st = WebsocketWriteMsg(Sprintf("did: %s, method: %s, func: %s", did, method, "ConnQeiotCmdCB"), s.WebsocketConn,
                           msg, *s.WebsocketLock);
    if (!st) {
        log->Warnf("ConnQeiotCmdCB, wsutil.WriteServerBinary(websocket, wmsg), %s.", st.error());
        return "";
    }
    const bool single = cmd.cmds_size() == 1;
    log->Debugf("ConnQeiotCmdCB, did: %s, uid: %s, cid: %d, pint: %v, websocket: %s OK.", did, userid,
                single ? cmd.cmds(0).cid() : 0, single ? LogList(cmd.cmds(0).pint()) : std::vector<int64_t>{},
                remote);
    if (ExpectsNoAnswer(cmd)) return "";
    std::string text;
    if (call.Wait(kClientAnswerWait, text) != PendingCall::Outcome::Answered) {
        log->Errorf("ConnQeiotCmdCB, did: %s, uid: %s, Waiting 2 second, timeout.", did, userid);
        return "";
    }
    auto answer = CheckConnQeiotAnswer(text, did);
    return AnswerForCamera("ConnQeiotCmdCB", answer, did, userid);
}

// A broker command as the session gets it: its topic, and the device's ids
// and time with its one command.
struct CallQeiotCmd {
    std::string Topic;
    ::common::QeiotCmd Cmd;
};

Result<CallQeiotCmd> decodeCallQeiotCmd(const std::string& text) {
    rapidjson::Document doc;
    auto st = pbjson::ParseJsonDocument(text, doc, pbjson::kMaxDepth);
    if (!st) return st.error();
    if (!doc.IsObject()) return Error::Format("json: %s, not an object", pbjson::JsonKindOf(doc));
    CallQeiotCmd c;
    if (auto it = doc.FindMember("topic"); it != doc.MemberEnd() && !it->value.IsNull()) {
        if (!it->value.IsString()) return Error::Format("json: \"topic\" is %s", pbjson::JsonKindOf(it->value));
        c.Topic.assign(it->value.GetString(), it->value.GetStringLength());
    }
    // Both records skip the other's keys: the device's fields land in the
    // command record, the command's own in its one BaseCmd.
    ::common::QeiotCmd head;
    ::common::BaseCmd one;
    if (st = pbjson::FromJson(text, head); !st) return st.error();
    if (st = pbjson::FromJson(text, one); !st) return st.error();
    // The broker's side writes a float that is no number as null, which the
    // decoder reads as 0; it stays no number, so the session gets null again.
    const rapidjson::Value* floats = nullptr;
    for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it)
        if (it->name.GetStringLength() == 6 && strncasecmp(it->name.GetString(), "pfloat", 6) == 0) floats = &it->value;
    if (floats != nullptr && floats->IsArray())
        for (rapidjson::SizeType i = 0; i < floats->Size() && static_cast<int>(i) < one.pfloat_size(); ++i)
            if ((*floats)[i].IsNull()) one.set_pfloat(static_cast<int>(i), std::numeric_limits<float>::quiet_NaN());
    c.Cmd.set_did(head.did());
    c.Cmd.set_sdid(head.sdid());
    c.Cmd.set_timestamp(head.timestamp());
    *c.Cmd.add_cmds() = std::move(one);
    return c;
}

std::string textList(const google::protobuf::RepeatedPtrField<std::string>& list) {
    std::string out = "[";
    for (int i = 0; i < list.size(); ++i) out += (i ? " " : "") + list.Get(i);
    return out + "]";
}

}  // namespace

std::string UserAgentCallbacks::ConnQeiotCmdCB(const std::string& userid, const std::string& did,
                                               const std::string& json) {
    auto s = GetSessionInfoByDidAdv(userid, did);
    if (!s.CallbackURL.empty()) {
        auto answer = callURL(json, s.CallbackURL + "/connqeiotcmdcb");
        logs::DefaultLog()->Debugf("ConnQeiotCmdCB, did: %s, http callback.url: [%s].", did, s.CallbackURL);
        return answer;
    }
    if (s.WebsocketConn && s.Session && s.Session->SafeChan) return connOverWebsocket(s, userid, did, json);
    return "";
}

void UserAgentCallbacks::QeiotCmdCB(const std::string& userid, const std::string& json) {
    auto log = logs::DefaultLog();
    auto decoded = decodeCallQeiotCmd(json);
    if (!decoded) {
        log->Errorf("QeiotCmdCB(), in_cmd: [%s], err: %s.", json, decoded.error());
        return;
    }
    const auto& c = decoded.value();
    const auto& first = c.Cmd.cmds(0);
    log->Debugf("QeiotCmdCB(), topic: %s, uid: %s, did: %s(%s),tt: %d, cid: %d, pint: %v, pstr: %v.", c.Topic, userid,
                c.Cmd.did(), c.Cmd.sdid(), c.Cmd.timestamp(), first.cid(), LogList(first.pint()),
                textList(first.pstr()));
    auto session = GetSessionInfoByUser(userid);
    if (!session) {
        log->Warnf("QeiotCmdCB(), GetSessionInfoByUser(%s), not find.", userid);
        return;
    }
    const std::string body = qemq::CallQeiotCmdJSON(c.Topic, c.Cmd);
    if (auto ws = session->WebsocketConn()) {
        const std::string method = "PushCmdCB";
        const WsMsg msg{{"body", RawJson{body}}, {"method", method}};
        (void)WebsocketWriteMsg(Sprintf("did: %s, method: %s, topic: %s, func: %s", c.Cmd.did(), method, c.Topic,
                                        "QeiotCmdCB"),
                                ws, msg, session->WebsocketLock);
        return;
    }
    log->Warnf("QeiotCmdCB, GetSessionInfoByDid(%s), not find.", c.Cmd.did());
    if (!session->CallbackURL.empty()) (void)callURL(body, session->CallbackURL + "/pushcmdcb");
}

}  // namespace pellwin::global
