#include "common/global/rtmpnotify.h"

#include "common/global/flvcheck.h"
#include "common/global/flvctx.h"
#include "logs/qelog.h"

namespace pellwin::global {

bool SplitRtmpStreamName(const std::string& name, std::string& did, std::string& id) {
    const auto sep = name.find('_');
    if (sep == std::string::npos || name.find('_', sep + 1) != std::string::npos) return false;
    if (sep == 0 || sep + 1 == name.size()) return false;
    did = name.substr(0, sep);
    id = name.substr(sep + 1);
    return true;
}

bool AdmitRtmpPublish(const std::string& streamName, const std::string& remoteAddr) {
    std::string did, id;
    if (!SplitRtmpStreamName(streamName, did, id)) {
        logs::DefaultLog()->Warnf("rtmp publish refused, unkown rtmp pub stream: %v, from %s.", streamName, remoteAddr);
        return false;
    }
    auto group = LiveSessions();
    if (!group) return false;
    auto [live, found] = group->GetSession(did);
    if (!found || !live) {
        logs::DefaultLog()->Warnf("rtmp publish refused, did: %s has no live stream, from %s.", did, remoteAddr);
        return false;
    }
    auto ctx = FlvCtxOf(*live);
    if (!ctx || !ctx->IsIssuedRtmpStream(streamName)) {
        logs::DefaultLog()->Warnf("rtmp publish refused, did: %s, stream not issued, from %s.", did, remoteAddr);
        return false;
    }
    return true;
}

liveengine::hub::Admission RtmpPublishAdmission() { return &AdmitRtmpPublish; }

}  // namespace pellwin::global
