// Signed requests to provider B's object service for one bucket URL and
// key: headers signed with the key id, secret and session token, and
// pre-signed URLs.
#pragma once

#include <memory>
#include <string>

#include "httpclient/httpclient.h"
#include "osssign/osssign.h"

namespace pellwin::oss::txoss {

// One request to an object (or, with an empty key, to the bucket).
struct ObjectCall {
    std::string verb = "GET";
    std::string key;
    osssign::Pairs query;  // unencoded
    httpclient::Headers headers;  // all signed
    std::string body;
    Reader* bodyReader = nullptr;
    uint64_t bodySize = 0;
};

// The HTTP client's time-out of every exchange.
constexpr std::chrono::seconds kClientTimeout{100};
// How long a header signature stays valid.
constexpr int64_t kSignSeconds = 900;

class Service {
public:
    // The bucket URL: scheme, host (the bucket's) and port; no path.
    static Result<std::shared_ptr<Service>> New(const httpclient::Url& bucketUrl, const std::string& secretId,
                                                const std::string& secretKey, const std::string& token);

    Result<httpclient::Response> Send(const ObjectCall& call, const httpclient::SinkChooser& chooser = {}) const;
    // A GET URL valid until now + expireSeconds.
    std::string SignedUrl(const std::string& key, int64_t expireSeconds) const;

    const std::string& host() const { return base_.host; }
    const std::string& secretId() const { return secretId_; }
    const std::string& secretKey() const { return secretKey_; }
    const std::string& token() const { return token_; }

private:
    Service(httpclient::Url base, std::string id, std::string key, std::string token);
    std::string urlOf(const std::string& key, const std::string& query) const;
    std::string hostHeader() const;

    httpclient::Url base_;
    std::string secretId_, secretKey_, token_;
    std::unique_ptr<httpclient::Client> http_;
};

}  // namespace pellwin::oss::txoss
