// The camera's one-way notices to the client: customer data, file data and
// the three kinds of progress.
#include "baselib/common/format.h"
#include "common/global/global.h"
#include "common/global/ravlink_av.h"
#include "common/global/wsutil.h"
#include "logs/qelog.h"

namespace pellwin::global {
namespace {

// The WebSocket message carries the method beside the keys of the HTTP body.
void notify(const SessionByDid& s, const std::string& func, const std::string& did, const std::string& path,
            const WsMsg& keys) {
    if (s.WebsocketConn) {
        WsMsg msg = keys;
        msg["method"] = func;
        (void)WebsocketWriteMsg(Sprintf("did: %s, method: %s, func: %s", did, func, func), s.WebsocketConn, msg,
                                *s.WebsocketLock);
        return;
    }
    if (s.CallbackURL.empty()) return;
    std::string body;
    AppendWsMsgJson(body, keys);
    (void)callURL(body, s.CallbackURL + path);
}

std::string filePacketJson(const uauser::CallFilePacket& pkt) {
    const WsMsg fields{{"file_id", pkt.FileID}, {"offset", pkt.Offset}, {"payload", ByteRef{&pkt.Payload}}};
    std::string out;
    AppendWsMsgJson(out, fields);
    return out;
}

void rateNotice(const char* func, const std::string& userid, const std::string& did, int32_t channel,
                int32_t rate, bool warnWithoutSocket) {
    auto log = logs::DefaultLog();
    log->Debugf("%s, uid: %s, did: %s, channel: %d, rate: %d.", func, userid, did, channel, rate);
    auto s = GetSessionInfoByDidAdv(userid, did);
    if (warnWithoutSocket && !s.WebsocketConn) log->Warnf("%s, uid: %s, did: %s, 没有发现SessionID.", func, userid, did);
    notify(s, func, did, "/firewallratecb", {{"channel", int64_t(channel)}, {"did", did}, {"rate", int64_t(rate)}});
}

}  // namespace

void UserAgentCallbacks::CustomerCB(const std::string& userid, const std::string& did, const Bytes& payload) {
    logs::DefaultLog()->Debugf("CustomerCB, uid: %s, did: %s, len: %d.", userid, did, payload.size());
    auto s = GetSessionInfoByDidAdv(userid, did);
    notify(s, "CustomerCB", did, "/customercb", {{"body", ByteRef{&payload}}, {"did", did}});
}

void UserAgentCallbacks::FileCB(const std::string& userid, const std::string& did, const uauser::CallFilePacket& pkt) {
    logs::DefaultLog()->Debugf("FileCB, uid: %s, did: %s, fileid: %d, offset: %d, len: %d.", userid, did, pkt.FileID,
                               pkt.Offset, pkt.Payload.size());
    auto s = GetSessionInfoByDidAdv(userid, did);
    notify(s, "FileCB", did, "/filecb", {{"body", RawJson{filePacketJson(pkt)}}, {"did", did}});
}

void UserAgentCallbacks::FirewareRateCB(const std::string& userid, const std::string& did, int32_t channel,
                                        int32_t rate) {
    rateNotice("FirewareRateCB", userid, did, channel, rate, true);
}

void UserAgentCallbacks::StorageFormatRateCB(const std::string& userid, const std::string& did, int32_t channel,
                                             int32_t rate) {
    // Storage-format progress shares the firmware path: the client knows no
    // other.
    rateNotice("StorageFormatRateCB", userid, did, channel, rate, false);
}

void UserAgentCallbacks::FileRecvRateCB(const std::string& userid, const std::string& did, uint64_t fileId,
                                        int64_t recvSize) {
    logs::DefaultLog()->Debugf("FileRecvRateCB, uid: %s, did: %s, fileid: %d, recvsize: %d.", userid, did, fileId,
                               recvSize);
    auto s = GetSessionInfoByDidAdv(userid, did);
    notify(s, "FileRecvRateCB", did, "/filerecvratecb",
           {{"did", did}, {"fileid", fileId}, {"recvsize", recvSize}});
}

}  // namespace pellwin::global
