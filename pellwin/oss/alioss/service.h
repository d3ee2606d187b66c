// Signed requests to provider A's object service for one endpoint and key:
// what the upload client and the storage client both stand on.
#pragma once

#include <memory>
#include <string>

#include "httpclient/httpclient.h"
#include "osssign/osssign.h"

namespace pellwin::oss::alioss {

struct ServiceOptions {
    httpclient::Timeouts timeouts;
    std::string token;  // security token of temporary credentials
};

// One request to an object (or, with an empty key, to the bucket).
struct ObjectCall {
    std::string verb = "GET";
    std::string bucket;
    std::string key;
    osssign::Pairs query;  // unencoded
    httpclient::Headers headers;
    std::string contentType;
    std::string contentMd5;
    std::string body;
    Reader* bodyReader = nullptr;
    uint64_t bodySize = 0;
};

// Provider A's bucket-name rule: 3 to 63 of a-z, 0-9 and "-", beginning and
// ending with a letter or digit.
bool IsValidBucketName(const std::string& name);
Status CheckBucketName(const std::string& name);

class Service {
public:
    // The endpoint is a host (https assumed) or a URL with scheme and port.
    static Result<std::shared_ptr<Service>> New(const std::string& endpoint, const std::string& accessId,
                                                const std::string& secret, const ServiceOptions& options);

    Result<httpclient::Response> Send(const ObjectCall& call, const httpclient::SinkChooser& chooser = {}) const;
    // A GET or PUT URL valid until now + expireSeconds.
    std::string SignedUrl(const std::string& verb, const std::string& bucket, const std::string& key,
                          int64_t expireSeconds) const;

    const std::string& accessId() const { return accessId_; }

private:
    Service(httpclient::Url base, std::string id, std::string secret, ServiceOptions options);
    std::string urlOf(const std::string& bucket, const std::string& key, const std::string& query) const;

    httpclient::Url base_;
    std::string accessId_, secret_;
    ServiceOptions options_;
    std::unique_ptr<httpclient::Client> http_;
};

}  // namespace pellwin::oss::alioss
