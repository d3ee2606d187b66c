#include <algorithm>

#include "common/global/conf.h"
#include "common/global/global.h"
#include "common/global/ravlink_av.h"
#include "common/global/ravlink_av_live.h"
#include "common/global/wsutil.h"
#include "lowutil/env.h"
#include "logs/qelog.h"

namespace pellwin::global {
namespace {

constexpr int32_t kLastVideoFormat = 20;

bool listed(const std::vector<std::string>& dids, const std::string& did) {
    return std::find(dids.begin(), dids.end(), did) != dids.end();
}

std::string hex7(const Bytes& b) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < 7 && i < b.size(); ++i) {
        out += digits[b[i] >> 4];
        out += digits[b[i] & 15];
    }
    return out;
}

// Only the first frames of a stream are traced.
void trace(const std::string& uid, const std::string& did, const uauser::CallAVPacket& pkt) {
    const auto& f = PrivateConf.Factory;
    auto log = logs::DefaultLog();
    if (f.Enable) {
        if (pkt.AVSeq < 10 || f.Debugav)
            log->Infof("AudioVideoCB, uid: %s, did: %s, seq: %d, format: %d, iframe: %d, len: %d.", uid, did,
                       pkt.AVSeq, pkt.AVFormat, pkt.AVIFrame, pkt.Payload.size());
        return;
    }
    if (pkt.AVSeq >= 100) return;
    const bool watched = listed(PrivateConf.RecordAacDids, did) || listed(PrivateConf.RecordVideoDids, did) ||
                         listed(lowutil::DebugIds(), did);
    if (watched) {
        if (pkt.AVFormat > kLastVideoFormat && pkt.Payload.size() >= 7)
            log->Infof("AudioVideoCB, uid: %s, did: %s, seq: %d, format: %d, len: %d, head: %s.", uid, did, pkt.AVSeq,
                       pkt.AVFormat, pkt.Payload.size(), hex7(pkt.Payload));
        else
            log->Infof("AudioVideoCB, uid: %s, did: %s, seq: %d, format: %d, len: %d.", uid, did, pkt.AVSeq,
                       pkt.AVFormat, pkt.Payload.size());
    } else if (pkt.AVSeq % 2 == 0) {
        log->Infof("AudioVideoCB, uid: %s, did: %s, seq: %d, format: %d, len: %d.", uid, did, pkt.AVSeq, pkt.AVFormat,
                   pkt.Payload.size());
    }
}

}  // namespace

Status UserAgentCallbacks::AudioVideoCB(const std::string& userid, const std::string& did, const uauser::CallAVPacket& pkt) {
    trace(userid, did, pkt);
    auto [link, ok] = GetRavlink(userid, did);
    if (!ok || !link) {
        auto e = Error::Format("AudioVideoCB, uid: %s, did: %s, 没有发现连接", userid, did);
        logs::DefaultLog()->Errorf("%s", e);
        return e;
    }
    auto live = LivePath(userid, did, *link, pkt);
    if (live.handled) {
        if (!live.status.ok()) return live.status;
        if (live.final || !PrivateConf.Factory.Enable || pkt.AVFormat < kLastVideoFormat) return Ok();
    }
    sendToClient(did, pkt);
    return Ok();
}

void sendToClient(const std::string& did, const uauser::CallAVPacket& pkt) {
    auto log = logs::DefaultLog();
    auto s = GetSessionInfoByDidAdv(pkt.Userid, did);
    if (!s.Session) return;
    if (s.WebsocketConn) {
        const bool video = pkt.AVFormat <= kLastVideoFormat;
        if (video && !PrivateConf.WsVideo) return;
        if (!video) {
            if (!PrivateConf.WsAudio) return;
            if (!PrivateConf.WsAudioAll && !PrivateConf.Factory.Enable && pkt.Did != s.LastRecvdid) return;
        }
        const std::string method = "AudioVideoCallback";
        const WsMsg msg{{"body", PacketRef{&pkt}}, {"method", method}};
        auto st = WebsocketWriteMsg(Sprintf("did: %s, method: %s, func: %s", did, method, "AudioVideoCB"),
                                    s.WebsocketConn, msg, *s.WebsocketLock);
        if (!st.ok())
            log->Warnf("websocket, AudioVideoCB, avpkg.Seq: %d(%s), wsutil.WriteServerBinary(websocket, wmsg), %s.",
                       pkt.AVSeq, did, st.error());
        return;
    }
    if (!s.CallbackURL.empty()) {
        std::string body;
        AppendCallAVPacketJson(body, pkt);
        (void)callURL(body, s.CallbackURL + "/audiovideocb");
        return;
    }
    if (s.AVQueue && s.AVQueue->Len() <= kAVQueueLimit) s.AVQueue->PushBack(pkt);
}

// The forwarding of these events to the client is not built yet.
std::string UserAgentCallbacks::ConnQeiotCmdCB(const std::string& userid, const std::string& did, const std::string&) {
    logs::DefaultLog()->Debugf("ConnQeiotCmdCB, uid: %s, did: %s, not forwarded.", userid, did);
    return "";
}
void UserAgentCallbacks::CustomerCB(const std::string& userid, const std::string& did, const Bytes&) {
    logs::DefaultLog()->Debugf("CustomerCB, uid: %s, did: %s, not forwarded.", userid, did);
}
std::string UserAgentCallbacks::CustomerCmdCB(const std::string& userid, const std::string& did, const std::string&) {
    logs::DefaultLog()->Debugf("CustomerCmdCB, uid: %s, did: %s, not forwarded.", userid, did);
    return "";
}
void UserAgentCallbacks::FileCB(const std::string& userid, const std::string& did, const uauser::CallFilePacket&) {
    logs::DefaultLog()->Debugf("FileCB, uid: %s, did: %s, not forwarded.", userid, did);
}
void UserAgentCallbacks::FileRecvRateCB(const std::string& userid, const std::string& did, uint64_t, int64_t) {
    logs::DefaultLog()->Debugf("FileRecvRateCB, uid: %s, did: %s, not forwarded.", userid, did);
}
void UserAgentCallbacks::FirewareRateCB(const std::string& userid, const std::string& did, int32_t, int32_t) {
    logs::DefaultLog()->Debugf("FirewareRateCB, uid: %s, did: %s, not forwarded.", userid, did);
}
void UserAgentCallbacks::QeiotCmdCB(const std::string& userid, const std::string&) {
    logs::DefaultLog()->Debugf("QeiotCmdCB, uid: %s, not forwarded.", userid);
}
void UserAgentCallbacks::StorageFormatRateCB(const std::string& userid, const std::string& did, int32_t, int32_t) {
    logs::DefaultLog()->Debugf("StorageFormatRateCB, uid: %s, did: %s, not forwarded.", userid, did);
}

}  // namespace pellwin::global
