#include "oss/txoss/service.h"

#include "baselib/common/clock.h"
#include "oss/core/settings.h"
#include "osssign/cos.h"

namespace pellwin::oss::txoss {
namespace {

// The key time starts a little early: a clock slightly ahead at the service
// would otherwise refuse a fresh signature.
constexpr int64_t kClockSlack = 60;

std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

Service::Service(httpclient::Url base, std::string id, std::string key, std::string token)
    : base_(std::move(base)), secretId_(std::move(id)), secretKey_(std::move(key)), token_(trim(token)) {
    httpclient::Options http = core::GetStorageSettings().http;
    http.timeouts.whole = kClientTimeout;
    http_ = std::make_unique<httpclient::Client>(std::move(http));
}

Result<std::shared_ptr<Service>> Service::New(const httpclient::Url& bucketUrl, const std::string& secretId,
                                              const std::string& secretKey, const std::string& token) {
    if (bucketUrl.target != "/") return Error("cos: the bucket URL must not carry a path");
    return std::shared_ptr<Service>(new Service(bucketUrl, secretId, secretKey, token));
}

std::string Service::hostHeader() const {
    const bool defaultPort = (base_.scheme == "https" && base_.port == 443) || (base_.scheme == "http" && base_.port == 80);
    return defaultPort ? base_.host : base_.host + ":" + std::to_string(base_.port);
}

std::string Service::urlOf(const std::string& key, const std::string& query) const {
    std::string url = base_.scheme + "://" + hostHeader() + "/" + osssign::EncodePath(key);
    if (!query.empty()) url += "?" + query;
    return url;
}

Result<httpclient::Response> Service::Send(const ObjectCall& call, const httpclient::SinkChooser& chooser) const {
    osssign::cos::Request sr;
    sr.method = call.verb;
    sr.path = "/" + call.key;
    sr.params = call.query;
    sr.headers = call.headers;
    sr.headers.emplace_back("Host", hostHeader());
    if (!token_.empty()) sr.headers.emplace_back("x-cos-security-token", token_);
    const int64_t now = common::GetTimeSec();
    const auto sig = osssign::cos::Sign(sr, secretId_, secretKey_,
                                        osssign::cos::KeyTime(now - kClockSlack, now + kSignSeconds));

    httpclient::Request req;
    req.method = call.verb;
    std::string query;
    for (const auto& [name, value] : call.query) {
        if (!query.empty()) query += '&';
        query += osssign::PercentEncode(name);
        if (!value.empty()) query += "=" + osssign::PercentEncode(value);
    }
    req.url = urlOf(call.key, query);
    req.headers = call.headers;
    if (!token_.empty()) req.headers.emplace_back("x-cos-security-token", token_);
    req.headers.emplace_back("Authorization", sig.authorization);
    req.body = call.body;
    req.bodyReader = call.bodyReader;
    req.bodySize = call.bodySize;
    return http_->Do(req, chooser);
}

std::string Service::SignedUrl(const std::string& key, int64_t expireSeconds) const {
    const int64_t now = common::GetTimeSec();
    const auto s = osssign::cos::SignUrl("GET", hostHeader(), "/" + key, secretId_, secretKey_, token_,
                                         osssign::cos::KeyTime(now, now + expireSeconds));
    return urlOf(key, s.query);
}

}  // namespace pellwin::oss::txoss
