// The storage configuration of one provider as the client sends it, with
// its JSON form (every member left out when empty).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "baselib/common/result.h"

namespace pellwin::cloudaccess {

struct OssConfig {
    int32_t ProviderType = 0;  // 1 provider A, 3 provider B
    std::string Endpoint;
    std::string AccessKeyid;
    std::string AccessKeysecret;
    std::string SecurityToken;
    std::string Bucket;
    std::string DecKey;  // key of the encrypted cloud media files
};

// provider_type, endpoint, access_keyid, access_keysecret, security_token,
// bucket, dec_key.
std::string OssConfigToJson(const OssConfig& c);
Result<OssConfig> OssConfigFromJson(std::string_view json);

}  // namespace pellwin::cloudaccess
