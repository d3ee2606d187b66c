#include "oss/alioss/sts.h"

#include <algorithm>
#include <chrono>

#include "httpclient/httpclient.h"
#include "logs/qelog.h"
#include "oss/alioss/policy.h"
#include "oss/alioss/replies.h"
#include "oss/core/settings.h"
#include "osssign/osssign.h"
#include "util/util.h"

namespace pellwin::oss::alioss {

Result<STSClient> NewSTSClient(const core::STSConfig& conf) {
    std::string endpoint = conf.Endpoint.empty() ? core::GetStorageSettings().aliStsEndpoint : conf.Endpoint;
    if (endpoint.find("://") == std::string::npos) endpoint = "https://" + endpoint;
    auto url = httpclient::ParseUrl(endpoint);
    if (!url) return Error::Format("sts: bad endpoint: %s", url.error().text());
    if (conf.AccessID.empty()) return Error("AccessID is nil");
    if (conf.AccessKey.empty()) return Error("AccessKey is nil");
    return STSClient(endpoint, conf);
}

Result<core::STSCredential> STSClient::GetCredential(const std::vector<std::string>& dirs) const {
    Policy policy;
    policy.Version = "1";
    policy.AllowDir(Conf.Bucket, dirs);

    osssign::AssumeRole role;
    role.accessId = Conf.AccessID;
    role.roleArn = Conf.RoleArn;
    role.sessionName = kRoleSessionName;
    role.policy = policy.String();
    role.durationSeconds = std::max(Conf.Duration, kMinStsDuration);
    role.nonce = util::GetUUID();
    role.timestamp =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const osssign::SignedUrl q = osssign::SignAssumeRole(role, Conf.AccessKey);

    httpclient::Request req;
    req.url = Cli + (Cli.back() == '/' ? "?" : "/?") + q.query;
    httpclient::Client http(core::GetStorageSettings().http);
    auto res = http.Do(req);
    if (!res) return res.error();
    if (res.value().status != 200) {
        Error e = StsFailure(res.value().status, res.value().body);
        logs::DefaultLog()->Warnw("sts: role request refused", "AccessID", core::MaskKeyId(Conf.AccessID), "err", e);
        return e;
    }
    return ParseAssumeRoleAnswer(res.value().body);
}

}  // namespace pellwin::oss::alioss
