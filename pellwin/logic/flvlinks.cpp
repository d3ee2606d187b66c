#include "logic/flvlinks.h"

#include <atomic>
#include <ctime>

#include "baselib/common/format.h"
#include "common/global/conf.h"
#include "common/global/flvsign.h"
#include "util/util.h"

namespace pellwin::logic {

namespace {

std::string liveBase(const char* scheme, int64_t port) {
    return Sprintf("%s://%s:%d", scheme, global::PrivateConf.LiveDomain, port);
}

std::string flvLinkOn(const std::string& base, const std::string& path) {
    return Sprintf("%s/live/%s.flv", base, path);
}

std::string mjpegLinkOn(const std::string& base, const std::string& did, int64_t reqTime) {
    return Sprintf("%s/v3/useragent/mjpeg/%s?did=%s&&req_time=%d&&sign_key=%s", base, util::GetUUID(), did, reqTime,
                   global::GetFlvSignKey(did, reqTime));
}

std::atomic<bool> httpsFlvServing{false};

int64_t nowSec() { return static_cast<int64_t>(std::time(nullptr)); }

// The MJPEG view is served by the agent's own HTTP listener; a link must name
// the scheme that listener really speaks on that port, or no player opens it.
const char* mjpegScheme() {
    const global::PrivateConfig& c = global::PrivateConf;
    return c.HTTP.Https && c.HTTP.HttpsPort == c.MjpeghttpsPort ? "https" : "http";
}

}  // namespace

void SetHttpsFlvServing(bool serving) { httpsFlvServing.store(serving); }
bool HttpsFlvServing() { return httpsFlvServing.load(); }

std::string GetFlvLink(const std::string& path) {
    if (!HttpsFlvServing()) return GetFlvLinkLocal(path);
    return flvLinkOn(liveBase("https", global::PrivateConf.FlvhttpsPort), path);
}

std::string GetMjpegLinkAt(const std::string& did, int64_t reqTime) {
    return mjpegLinkOn(liveBase(mjpegScheme(), global::PrivateConf.MjpeghttpsPort), did, reqTime);
}

std::string GetMjpegLink(const std::string& did) { return GetMjpegLinkAt(did, nowSec()); }

std::string GetRtmpLink(const std::string& name) {
    return Sprintf("%s/live/%s", liveBase("rtmp", global::PrivateConf.RtmpPort), name);
}

std::string NewRtmpStreamName(const std::string& did) { return did + "_" + util::GetUUID(); }

std::string IssueRtmpStreamName(global::FlvCtx& ctx, const std::string& did) {
    std::string name = NewRtmpStreamName(did);
    ctx.IssueRtmpStream(name);
    return name;
}

std::string IssueRtmpLink(global::FlvCtx& ctx, const std::string& did) {
    return GetRtmpLink(IssueRtmpStreamName(ctx, did));
}

std::string GetFlvLinkLocal(const std::string& path) {
    return flvLinkOn(liveBase("http", global::PrivateConf.FlvhttpPort), path);
}

std::string GetMjpegLinkLocalAt(const std::string& did, int64_t reqTime) {
    return mjpegLinkOn(liveBase("http", kFactoryMjpegPort), did, reqTime);
}

std::string GetMjpegLinkLocal(const std::string& did) { return GetMjpegLinkLocalAt(did, nowSec()); }

std::string GetRtmpLinkLocal(const std::string& name) { return GetRtmpLink(name); }

}  // namespace pellwin::logic
