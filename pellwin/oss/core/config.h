// What a storage client is made from and what it hands out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "oss/core/osstype.h"

namespace pellwin::oss::core {

struct Config {
    std::string ClientId;
    core::OssType OssType;
    std::string Region;
    std::string Endpoint;  // provider A: service endpoint; provider B: bucket URL with scheme
    std::string AccessID;
    std::string AccessKey;
    std::string RegionId;
    std::string Bucket;
    std::string StsURL;
    std::string ArnRW;
    bool IsWan = false;
    std::string Token;

    Config& SetOssType(core::OssType t) {
        OssType = t;
        return *this;
    }
    Config& SetWan(bool wan) {
        IsWan = wan;
        return *this;
    }
    // Provider B: the part of Endpoint from the first "cos" on (the host
    // without the bucket); otherwise Endpoint.
    std::string GetRealEndpoint() const;
};

// The configuration as JSON for log fields: AccessKey comes out redacted by
// the logger, Token redacted and AccessID masked here.
std::string ConfigLogJson(const Config& c);
// A key id for logs: its first four characters, then "****".
std::string MaskKeyId(const std::string& id);

struct STSConfig {
    core::OssType OssType;
    std::string AccessID;
    std::string AccessKey;
    std::string RegionId;
    std::string Bucket;
    int64_t Duration = 0;  // seconds
    std::string RoleArn;
    std::string Endpoint;
};

struct STSCredential {
    std::string AccessID;
    std::string AccessKey;
    std::string Token;
    int64_t ExpiredTime = 0;  // Unix seconds
};

struct OssSTSCred : STSCredential {
    core::OssType OssType;
    std::string Endpoint;
    std::string Bucket;
};

struct Object {
    std::string Key;
};

struct ListObjectsResult {
    std::string Prefix;
    std::string Marker;
    int64_t MaxKeys = 0;
    std::string Delimiter;
    bool IsTruncated = false;
    std::string NextMarker;
    std::vector<Object> Objects;
    std::vector<std::string> CommonPrefixes;
};

// The temporary-credential request of a client's configuration: its keys,
// region and bucket, 3600 s and the role ArnRW.
STSConfig StsConfigOf(const Config& c);
// The credential with the client's type, endpoint (the real one when asked)
// and bucket.
OssSTSCred OssCredOf(const STSCredential& cred, const Config& c, bool realEndpoint);

// An option record of the factory. Kind 1: time-outs, First = connect,
// Second = read/write, both in seconds; used only when both are non-zero.
struct ClientOption {
    static constexpr int kTimeouts = 1;
    int Kind = 0;
    int64_t First = 0;
    int64_t Second = 0;
};

// One page of ListDir.
struct DirPage {
    std::vector<std::string> CommonPrefixes;
    std::string NextMarker;
};

}  // namespace pellwin::oss::core
