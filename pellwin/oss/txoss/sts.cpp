#include "oss/txoss/sts.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "baselib/common/clock.h"
#include "httpclient/httpclient.h"
#include "logs/qelog.h"
#include "oss/core/replies.h"
#include "oss/core/settings.h"
#include "osssign/osssign.h"
#include "osssign/tc3.h"

namespace pellwin::oss::txoss {
namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

void text(Writer& w, const std::string& s) { w.String(s.c_str(), static_cast<rapidjson::SizeType>(s.size())); }

}  // namespace

const char* const kFederationActions[11] = {
    "name/cos:GetObject",
    "name/cos:HeadObject",
    "name/cos:PostObject",
    "name/cos:PutObject",
    "name/cos:AppendObject",
    "name/cos:InitiateMultipartUpload",
    "name/cos:ListMultipartUploads",
    "name/cos:ListParts",
    "name/cos:UploadPart",
    "name/cos:CompleteMultipartUpload",
    "name/cos:AbortMultipartUpload",
};

std::string FederationResource(const std::string& region, const std::string& appid, const std::string& bucket,
                               const std::vector<std::string>& parts) {
    std::string joined;
    for (size_t i = 0; i < parts.size(); ++i) joined += (i ? "/" : "") + parts[i];
    return "qcs::cos:" + region + ":uid/" + appid + ":" + bucket + "/" + joined + "/*";
}

std::string FederationPolicy(const std::string& resource) {
    rapidjson::StringBuffer sb;
    Writer w(sb);
    w.StartObject();
    w.Key("version");
    text(w, "2.0");
    w.Key("statement");
    w.StartArray();
    w.StartObject();
    w.Key("effect");
    text(w, "allow");
    w.Key("action");
    w.StartArray();
    for (const char* a : kFederationActions) w.String(a);
    w.EndArray();
    w.Key("resource");
    w.StartArray();
    text(w, resource);
    w.EndArray();
    w.EndObject();
    w.EndArray();
    w.EndObject();
    return sb.GetString();
}

std::string FederationBody(const std::string& policy, int64_t durationSeconds) {
    rapidjson::StringBuffer sb;
    Writer w(sb);
    w.StartObject();
    w.Key("Name");
    w.String(kFederationName);
    w.Key("Policy");
    text(w, osssign::PercentEncode(policy));
    w.Key("DurationSeconds");
    w.Int64(durationSeconds);
    w.EndObject();
    return sb.GetString();
}

Result<STSClient> NewSTSClient(const core::STSConfig* conf) {
    if (!conf) return Error("config is nil");
    if (conf->AccessID.empty()) return Error("AccessID is nil");
    if (conf->AccessKey.empty()) return Error("AccessKey is nil");
    std::string appid;
    if (const size_t dash = conf->Bucket.rfind('-'); dash != std::string::npos) appid = conf->Bucket.substr(dash + 1);
    std::string endpoint = conf->Endpoint.empty() ? core::GetStorageSettings().txStsEndpoint : conf->Endpoint;
    if (endpoint.find("://") == std::string::npos) endpoint = "https://" + endpoint;
    auto url = httpclient::ParseUrl(endpoint);
    if (!url) return Error::Format("sts: bad endpoint: %s", url.error().text());
    return STSClient(endpoint, *conf, appid);
}

Result<core::STSCredential> STSClient::GetCredential(const std::vector<std::string>& dirs) const {
    auto url = httpclient::ParseUrl(Cli);
    if (!url) return Error::Format("sts: bad endpoint: %s", url.error().text());
    const bool defaultPort =
        (url.value().scheme == "https" && url.value().port == 443) || (url.value().scheme == "http" && url.value().port == 80);
    osssign::tc3::Request tr;
    tr.host = defaultPort ? url.value().host : url.value().host + ":" + std::to_string(url.value().port);
    tr.service = "sts";
    tr.timestamp = common::GetTimeSec();
    tr.body = FederationBody(FederationPolicy(FederationResource(Conf.RegionId, appid, Conf.Bucket, dirs)), Conf.Duration);
    const osssign::tc3::Signed sig = osssign::tc3::Sign(tr, Conf.AccessID, Conf.AccessKey);

    httpclient::Request req;
    req.method = tr.method;
    req.url = Cli;
    req.headers = {{"Authorization", sig.authorization},
                   {"Content-Type", tr.contentType},
                   {"X-TC-Action", kFederationAction},
                   {"X-TC-Version", kFederationVersion},
                   {"X-TC-Region", Conf.RegionId},
                   {"X-TC-Timestamp", std::to_string(tr.timestamp)}};
    req.body = tr.body;
    httpclient::Client http(core::GetStorageSettings().http);
    auto res = http.Do(req);
    if (!res) return res.error();
    auto cred = ParseFederationAnswer(res.value().body);
    if (!cred) {
        Error e = Error::Format("sts: status %d, %s", res.value().status, cred.error().text());
        logs::DefaultLog()->Warnw("sts: federation request refused", "AccessID", core::MaskKeyId(Conf.AccessID), "err", e);
        return e;
    }
    if (res.value().status != 200) return Error::Format("sts: status %d", res.value().status);
    return cred;
}

Result<core::STSCredential> ParseFederationAnswer(std::string_view json) {
    rapidjson::Document doc;
    if (Status st = core::ParseJsonLimited(json, doc); !st) return st.error();
    if (!doc.IsObject()) return Error("sts: answer is no object");
    auto resp = doc.FindMember("Response");
    if (resp == doc.MemberEnd() || !resp->value.IsObject()) return Error("sts: answer without Response");
    const rapidjson::Value& r = resp->value;
    if (auto err = r.FindMember("Error"); err != r.MemberEnd()) {
        return Error::Format("sts: service error: code %s, message \"%s\", request id %s",
                             core::JsonText(err->value, "Code"), core::JsonText(err->value, "Message"),
                             core::JsonText(r, "RequestId"));
    }
    auto c = r.FindMember("Credentials");
    if (c == r.MemberEnd() || !c->value.IsObject()) return Error("sts: answer without Credentials");
    core::STSCredential cred;
    cred.AccessID = core::JsonText(c->value, "TmpSecretId");
    cred.AccessKey = core::JsonText(c->value, "TmpSecretKey");
    cred.Token = core::JsonText(c->value, "Token");
    if (cred.AccessID.empty() || cred.AccessKey.empty() || cred.Token.empty())
        return Error("sts: answer without secret id, secret key or token");
    auto exp = r.FindMember("ExpiredTime");
    if (exp == r.MemberEnd() || !exp->value.IsInt64() || exp->value.GetInt64() <= 0)
        return Error("sts: answer without a valid ExpiredTime");
    cred.ExpiredTime = exp->value.GetInt64();
    return cred;
}

}  // namespace pellwin::oss::txoss
