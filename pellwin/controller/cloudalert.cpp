#include "controller/cloudalert.h"

#include <memory>

#include "baselib/common/files.h"
#include "cloudaccess/cloudaccess.h"
#include "common/global/conf.h"
#include "common/global/global.h"
#include "common/global/valuectx.h"
#include "common/global/wsutil.h"
#include "controller/cloudconvert.h"
#include "controller/cloudplay.h"
#include "controller/cloudrecords.h"
#include "logs/field.h"
#include "pbjson/encode.h"
#include "uauser/cloudoss.h"

namespace pellwin::controller {

namespace {

using Req = PlayCloudByAlert::Req;
using ProtoOss = PlayCloudByAlert::OssConfig;

constexpr int32_t kActionImage = 0;
constexpr int32_t kActionFile = 1;
constexpr int32_t kActionImageURL = 10;
constexpr int64_t kKeepDays = 30;

void StripSecrets(ProtoOss& c) {
    c.clear_access_keysecret();
    c.clear_security_token();
    c.clear_dec_key();
}

logs::Json JsonOf(const google::protobuf::Message& m) {
    auto j = pbjson::ToJson(m);
    return logs::Json{j.ok() ? j.value() : std::string("null")};
}

logs::Json OssField(const ProtoOss& oss) {
    ProtoOss copy = oss;
    StripSecrets(copy);
    return JsonOf(copy);
}

logs::Json CloudField(const global::CloudsBaseConfig& c) {
    std::string out = "{\"cache_dir\":";
    pbjson::AppendJsonString(c.CacheDir, out);
    out += ",\"connection_timeoutsec\":" + std::to_string(c.ConnectionTimeoutSec) +
           ",\"readwrite_timeoutsec\":" + std::to_string(c.ReadWriteTimeoutSec) + ",\"imageurl_prefix\":";
    pbjson::AppendJsonString(c.ImageUrlPrefix, out);
    out += std::string(",\"clouds_internal\":") + (c.CloudsInternal ? "true" : "false") + "}";
    return logs::Json{out};
}

// The storage settings as the access takes them.
cloudaccess::OssConfig AccessConfig(const ProtoOss& c, int32_t provider, const std::string& endpoint) {
    cloudaccess::OssConfig out;
    out.ProviderType = provider;
    out.Endpoint = endpoint;
    out.AccessKeyid = c.access_keyid();
    out.AccessKeysecret = c.access_keysecret();
    out.SecurityToken = c.security_token();
    out.Bucket = c.bucket();
    out.DecKey = c.dec_key();
    return out;
}

// Inside the provider's network the one region with a known internal
// endpoint is reached through it; both names are settings.
std::string EndpointOf(const ProtoOss& c, const global::CloudsBaseConfig& cloud) {
    const auto& pub = global::PrivateConf.OssPublicEndpoint;
    const auto& internal = global::PrivateConf.OssInternalEndpoint;
    if (cloud.CloudsInternal && !pub.empty() && !internal.empty() && c.endpoint() == pub) return internal;
    return c.endpoint();
}

class AlertRun {
public:
    AlertRun(const qorvtx::ContextPtr& ctx, const Req& req)
        : ctx_(ctx), req_(req), cloud_(global::PrivateConf.CloudConfig), log_(qorvtx::Context::Background()->FromPublic()) {}

    std::string Run() {
        log_->Debugw("playCloudByAlert starting...", "req", logs::Json{AlertReqLogJson(req_)}, "cloud",
                     CloudField(cloud_));
        auto oc = uauser::NewCloudOss(cloud_.CacheDir, cloud_.ConnectionTimeoutSec, cloud_.ReadWriteTimeoutSec,
                                      kKeepDays);
        auto& access = oc->CloudAccess;
        const ProtoOss& oss = req_.oss();
        const int32_t provider = oss.provider_type() == 0 ? 1 : oss.provider_type();
        if (Status st = access.OssConfig(req_.did(), AccessConfig(oss, provider, EndpointOf(oss, cloud_))); !st.ok())
            return Fail("oc.GoOssConfig(), %s.", st.error());
        if (req_.has_cos() && !req_.cos().access_keyid().empty()) {
            const ProtoOss& cos = req_.cos();
            if (Status st = access.OssConfig(req_.did(), AccessConfig(cos, cos.provider_type(), cos.endpoint()));
                !st.ok())
                return Fail("oc.GoOssConfig(), %s.", st.error());
        }
        log_->Debugf("req.action: %+v", req_.action());
        switch (req_.action()) {
        case kActionImage:
        case kActionImageURL:
            return Image(access);
        case kActionFile:
            File(access);
            return {};
        default:
            log_->Warnf("not support req.Action: %d.", req_.action());
            return {};
        }
    }

private:
    std::string Fail(const char* fmt, const Error& e) {
        log_->Errorw(logs::LogFormat(Error::Format(fmt, e.text()).text()), "did", req_.did(), "oss",
                     OssField(req_.oss()), "alert", JsonOf(req_.alert()), "action", req_.action());
        return {};
    }

    std::string Image(cloudaccess::CloudAccess& access) {
        auto got = access.OssAlertFileGetImage(req_.alert());
        if (!got.Err.ok()) return Fail("oc.GoAlertFileGetImage(req.Alert), %s.", got.Err.error());
        log_->Debugf("fp: %+v", got.Path);
        std::string rest = got.Path;
        if (auto at = rest.find(cloud_.CacheDir); at != std::string::npos) rest.erase(at, cloud_.CacheDir.size());
        const std::string url = cloud_.ImageUrlPrefix + "/" + rest;
        if (req_.action() == kActionImageURL) return url;

        const auto session = global::GetToken(ctx_);
        const std::string user = session ? session->Username : std::string();
        const auto target = global::GetSessionInfoByUserAdv(user);
        if (!target.WebsocketConn || !target.WebsocketLock) {
            log_->Warnw(logs::LogFormat(Error::Format("global.GetSessionInfoByUserAdv(%s), not find session.", user).text()),
                        "req", logs::Json{AlertReqLogJson(req_)});
            return {};
        }
        const std::string body = PlayCloudImageJson({req_.did(), url});
        global::WsMsg msg{{"method", std::string("PlayCloudByAlert")}, {"body", global::RawJson{body}}};
        (void)global::WebsocketWriteMsg("did: " + req_.did() + ", method: PlayCloudByAlert, func: PlayCloudByAlert",
                                        target.WebsocketConn, msg, *target.WebsocketLock);
        return {};
    }

    void File(cloudaccess::CloudAccess& access) {
        auto got = access.OssAlertFileGet(req_.alert());
        if (!got.Err.ok()) {
            Fail("oc.GoAlertFileGet(req.Alert), %s.", got.Err.error());
            return;
        }
        log_->Debugf("oss down file: %s", got.Path);
        auto body = common::ReadFileToByte(got.Path);
        if (!body.ok()) {
            log_->Errorw(logs::LogFormat(
                             Error::Format("common.ReadFileToByte(%s), %s.", got.Path, body.error().text()).text()),
                         "did", req_.did(), "oss", OssField(req_.oss()), "alert", JsonOf(req_.alert()), "action",
                         req_.action());
            return;
        }
        log_->Debugw(logs::LogFormat(Error::Format("common.ReadFileToByte(%s), body.Len: %d.", got.Path,
                                                   body.value().size())
                                         .text()),
                     "did", req_.did(), "action", req_.action());
        PlayCloudFile::Req play;
        play.set_session_id(req_.session_id());
        play.set_did(req_.did());
        play.set_dec_key(req_.oss().dec_key());
        play.set_file_id(req_.alert().timestamp());
        play.set_payload(std::string(body.value().begin(), body.value().end()));
        play.set_paly_format(req_.paly_format());
        if (play.paly_format() != 0) PlayCloudFilePostCall(ctx_, play, 0);
        else playCloudFileConvertToMp4(play);
    }

    qorvtx::ContextPtr ctx_;
    const Req& req_;
    const global::CloudsBaseConfig cloud_;
    qorvtx::ContextPtr log_;
};

}  // namespace

std::string AlertReqLogJson(const Req& req) {
    Req copy = req;
    if (copy.has_oss()) StripSecrets(*copy.mutable_oss());
    if (copy.has_cos()) StripSecrets(*copy.mutable_cos());
    return JsonOf(copy).text;
}

std::string DoPlayCloudByAlert(const qorvtx::ContextPtr& ctx, const Req& req) { return AlertRun(ctx, req).Run(); }

void PlayCloudByAlertPostCall(const qorvtx::ContextPtr& ctx, const Req& req, PlayCloudByAlert::Resp* resp,
                              uint64_t code) {
    if (code != 0 || req.action() > kActionImageURL) return;
    const std::string url = DoPlayCloudByAlert(ctx, req);
    if (!resp) return;
    resp->set_did(req.did());
    resp->set_imgurl(url);
}

void PlayCloudByAlertBeforeReply(const qorvtx::ContextPtr& ctx, const Req& req, PlayCloudByAlert::Resp& resp,
                                 uint64_t code) {
    if (code != 0 || req.action() != kActionImageURL) return;
    resp.set_imgurl(DoPlayCloudByAlert(ctx, req));
    resp.set_did(req.did());
    logs::DefaultLog()->Debugw("PlayCloudByAlert, Action=10.", "req", logs::Json{AlertReqLogJson(req)}, "resp",
                               JsonOf(resp));
}

void PlayCloudByAlertAfterReply(const qorvtx::ContextPtr& ctx, const Req& req, uint64_t code) {
    // Action 10 ran before the reply; running it again would fetch twice.
    if (code != 0 || req.action() >= kActionImageURL) return;
    (void)DoPlayCloudByAlert(ctx, req);
}

}  // namespace pellwin::controller
