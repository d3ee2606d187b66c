// Where the storage clients reach their services: the temporary-credential
// endpoints of both providers, the domain suffixes of their object URLs and
// the HTTP client's trust and resolve settings. Set once at start-up (tests
// point it at their fakes).
#pragma once

#include <string>

#include "httpclient/httpclient.h"

namespace pellwin::oss::core {

struct StorageSettings {
    std::string aliStsEndpoint = "https://sts.aliyuncs.com";
    std::string txStsEndpoint = "https://sts.tencentcloudapi.com";
    // What the host of an object URL ends in at each provider.
    std::string aliDomainSuffix = "aliyuncs.com";
    std::string txDomainSuffix = "myqcloud.com";
    httpclient::Options http;
};

void SetStorageSettings(const StorageSettings& s);
StorageSettings GetStorageSettings();

}  // namespace pellwin::oss::core
