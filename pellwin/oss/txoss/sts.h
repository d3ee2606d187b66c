// Temporary credentials of provider B: a federation token whose policy
// limits the key to one directory of the bucket.
#pragma once

#include <string>
#include <vector>

#include "baselib/common/result.h"
#include "oss/core/config.h"

namespace pellwin::oss::txoss {

constexpr const char* kFederationName = "oss_rw";
constexpr const char* kFederationAction = "GetFederationToken";
constexpr const char* kFederationVersion = "2018-08-13";

// The actions a directory credential allows.
extern const char* const kFederationActions[11];

// {"version":"2.0","statement":[{"effect":"allow","action":[...],"resource":[...]}]}
std::string FederationPolicy(const std::string& resource);
// "qcs::cos:<region>:uid/<appid>:<bucket>/<parts joined with />/*"
std::string FederationResource(const std::string& region, const std::string& appid, const std::string& bucket,
                               const std::vector<std::string>& parts);
// The JSON body of the request: Name, Policy (URL-encoded), DurationSeconds.
std::string FederationBody(const std::string& policy, int64_t durationSeconds);

class STSClient {
public:
    STSClient(std::string endpoint, core::STSConfig conf, std::string appid)
        : Cli(std::move(endpoint)), Conf(std::move(conf)), appid(std::move(appid)) {}
    // Credentials limited to Bucket/dirs... for Duration seconds.
    Result<core::STSCredential> GetCredential(const std::vector<std::string>& dirs) const;

    std::string Cli;  // the service URL
    core::STSConfig Conf;
    std::string appid;  // the last "-" part of the bucket name
};

// Errors "config is nil", "AccessID is nil", "AccessKey is nil", in that order.
Result<STSClient> NewSTSClient(const core::STSConfig* conf);

// The service's answer: {"Response":{"Credentials":{...},"ExpiredTime":n}}
// or {"Response":{"Error":{"Code","Message"}}}.
Result<core::STSCredential> ParseFederationAnswer(std::string_view json);

}  // namespace pellwin::oss::txoss
