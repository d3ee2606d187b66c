// Temporary credentials of provider A: a role assumed for a policy that
// limits the key to one directory of the bucket.
#pragma once

#include <string>
#include <vector>

#include "baselib/common/result.h"
#include "oss/core/config.h"

namespace pellwin::oss::alioss {

constexpr int64_t kMinStsDuration = 900;
constexpr const char* kRoleSessionName = "oss_rw";

class STSClient {
public:
    STSClient(std::string endpoint, core::STSConfig conf) : Cli(std::move(endpoint)), Conf(std::move(conf)) {}
    // Credentials limited to Bucket/dirs..., for max(Duration, 900) seconds.
    Result<core::STSCredential> GetCredential(const std::vector<std::string>& dirs) const;

    std::string Cli;  // the service URL
    core::STSConfig Conf;
};

// Errors "AccessID is nil", "AccessKey is nil".
Result<STSClient> NewSTSClient(const core::STSConfig& conf);

}  // namespace pellwin::oss::alioss
