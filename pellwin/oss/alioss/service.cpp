#include "oss/alioss/service.h"

#include <cctype>
#include <chrono>

#include "oss/core/settings.h"

namespace pellwin::oss::alioss {
namespace {

int64_t nowUnix() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

bool IsValidBucketName(const std::string& name) {
    if (name.size() < 3 || name.size() > 63) return false;
    for (unsigned char c : name)
        if (!(std::islower(c) || std::isdigit(c) || c == '-')) return false;
    return name.front() != '-' && name.back() != '-';
}

Status CheckBucketName(const std::string& name) {
    if (IsValidBucketName(name)) return Ok();
    return Error::Format("oss: bucket name %s is invalid", name.substr(0, 80));
}

Service::Service(httpclient::Url base, std::string id, std::string secret, ServiceOptions options)
    : base_(std::move(base)), accessId_(std::move(id)), secret_(std::move(secret)), options_(std::move(options)) {
    options_.token = trim(options_.token);
    httpclient::Options http = core::GetStorageSettings().http;
    http.timeouts = options_.timeouts;
    http_ = std::make_unique<httpclient::Client>(std::move(http));
}

Result<std::shared_ptr<Service>> Service::New(const std::string& endpoint, const std::string& accessId,
                                              const std::string& secret, const ServiceOptions& options) {
    std::string text = trim(endpoint);
    if (text.empty()) return Error("oss: endpoint is empty");
    if (text.find("://") == std::string::npos) text = "https://" + text;
    auto url = httpclient::ParseUrl(text);
    if (!url) return Error::Format("oss: bad endpoint: %s", url.error().text());
    if (url.value().target != "/") return Error("oss: endpoint must not carry a path");
    return std::shared_ptr<Service>(new Service(url.value(), accessId, secret, options));
}

std::string Service::urlOf(const std::string& bucket, const std::string& key, const std::string& query) const {
    const bool defaultPort = (base_.scheme == "https" && base_.port == 443) || (base_.scheme == "http" && base_.port == 80);
    std::string url = base_.scheme + "://" + (bucket.empty() ? "" : bucket + ".") + base_.host;
    if (!defaultPort) url += ":" + std::to_string(base_.port);
    url += "/" + osssign::EncodePath(key);
    if (!query.empty()) url += "?" + query;
    return url;
}

Result<httpclient::Response> Service::Send(const ObjectCall& call, const httpclient::SinkChooser& chooser) const {
    if (!call.bucket.empty())
        if (Status st = CheckBucketName(call.bucket); !st) return st.error();
    osssign::ObjectRequest sr;
    sr.verb = call.verb;
    sr.contentMd5 = call.contentMd5;
    sr.contentType = call.contentType;
    sr.date = osssign::HttpDate(nowUnix());
    sr.headers = call.headers;
    if (!options_.token.empty()) sr.headers.emplace_back("x-oss-security-token", options_.token);
    sr.bucket = call.bucket;
    sr.key = call.key;
    sr.query = call.query;

    httpclient::Request req;
    req.method = call.verb;
    std::string query;
    for (const auto& [name, value] : call.query) {
        if (!query.empty()) query += '&';
        query += osssign::PercentEncode(name);
        if (!value.empty() || !osssign::IsSignedSubResource(name)) query += "=" + osssign::PercentEncode(value);
    }
    req.url = urlOf(call.bucket, call.key, query);
    req.headers = sr.headers;
    req.headers.emplace_back("Date", sr.date);
    if (!call.contentType.empty()) req.headers.emplace_back("Content-Type", call.contentType);
    if (!call.contentMd5.empty()) req.headers.emplace_back("Content-MD5", call.contentMd5);
    req.headers.emplace_back("Authorization", osssign::Authorization(accessId_, osssign::SignObject(sr, secret_).signature));
    req.body = call.body;
    req.bodyReader = call.bodyReader;
    req.bodySize = call.bodySize;
    return http_->Do(req, chooser);
}

std::string Service::SignedUrl(const std::string& verb, const std::string& bucket, const std::string& key,
                               int64_t expireSeconds) const {
    const int64_t expires = nowUnix() + expireSeconds;
    const osssign::SignedUrl s = osssign::SignUrl(verb, bucket, key, expires, accessId_, secret_, options_.token);
    return urlOf(bucket, key, s.query);
}

}  // namespace pellwin::oss::alioss
