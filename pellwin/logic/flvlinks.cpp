#include "logic/flvlinks.h"

#include <ctime>

#include "baselib/common/format.h"
#include "common/global/conf.h"
#include "common/global/flvsign.h"
#include "util/util.h"

namespace pellwin::logic {

namespace {

// The MJPEG view is served by the agent's own HTTP listener; a link must name
// the scheme that listener really speaks on that port, or no player opens it.
std::string mjpegScheme() {
    const global::PrivateConfig& c = global::PrivateConf;
    return c.HTTP.Https && c.HTTP.HttpsPort == c.MjpeghttpsPort ? "https" : "http";
}

}  // namespace

std::string GetFlvLink(const std::string& path) {
    const global::PrivateConfig& c = global::PrivateConf;
    const std::string base = Sprintf("https://%s:%d", c.LiveDomain, c.FlvhttpsPort);
    return Sprintf("%s/live/%s.flv", base, path);
}

std::string GetMjpegLinkAt(const std::string& did, int64_t reqTime) {
    const global::PrivateConfig& c = global::PrivateConf;
    const std::string base = Sprintf("%s://%s:%d", mjpegScheme(), c.LiveDomain, c.MjpeghttpsPort);
    return Sprintf("%s/v3/useragent/mjpeg/%s?did=%s&&req_time=%d&&sign_key=%s", base, util::GetUUID(), did, reqTime,
                   global::GetFlvSignKey(did, reqTime));
}

std::string GetMjpegLink(const std::string& did) {
    return GetMjpegLinkAt(did, static_cast<int64_t>(std::time(nullptr)));
}

std::string GetRtmpLink(const std::string& name) {
    const global::PrivateConfig& c = global::PrivateConf;
    const std::string base = Sprintf("rtmp://%s:%d", c.LiveDomain, c.RtmpPort);
    return Sprintf("%s/live/%s", base, name);
}

std::string NewRtmpStreamName(const std::string& did) { return did + "_" + util::GetUUID(); }

std::string IssueRtmpLink(global::FlvCtx& ctx, const std::string& did) {
    const std::string name = NewRtmpStreamName(did);
    ctx.IssueRtmpStream(name);
    return GetRtmpLink(name);
}

}  // namespace pellwin::logic
