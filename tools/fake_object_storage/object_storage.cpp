#include "object_storage.h"

#include <tinyxml2.h>

#include <chrono>
#include <cstdlib>

#include "baselib/crypto/base64.h"
#include "baselib/crypto/digest.h"
#include "osssign/osssign.h"

namespace fake_object_storage {

using fake_http::Answer;
using fake_http::HttpRecord;
using fake_http::Request;
namespace osssign = pellwin::osssign;

namespace {

int64_t nowUnix() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string xmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string header(const fake_http::Headers& h, const char* name) {
    auto it = h.find(name);
    return it == h.end() ? std::string() : it->second;
}

struct Target {
    std::string path;
    osssign::Pairs query;  // decoded
    bool ok = true;
};

Target splitTarget(const std::string& target) {
    Target t;
    const size_t q = target.find('?');
    auto path = osssign::PercentDecode(target.substr(0, q));
    if (!path) t.ok = false;
    else t.path = *path;
    if (q == std::string::npos) return t;
    std::string rest = target.substr(q + 1);
    size_t start = 0;
    while (start <= rest.size()) {
        size_t amp = rest.find('&', start);
        std::string part = rest.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        if (!part.empty()) {
            const size_t eq = part.find('=');
            auto name = osssign::PercentDecode(part.substr(0, eq));
            auto value = osssign::PercentDecode(eq == std::string::npos ? "" : part.substr(eq + 1));
            if (!name || !value) t.ok = false;
            else t.query.emplace_back(*name, *value);
        }
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    return t;
}

std::optional<std::string> queryValue(const osssign::Pairs& q, const std::string& name) {
    for (const auto& [n, v] : q)
        if (n == name) return v;
    return std::nullopt;
}

Answer xmlAnswer(int status, std::string body, int requestId) {
    Answer a;
    a.status = status;
    a.body = std::move(body);
    a.headers = {{"Content-Type", "application/xml"}, {"x-oss-request-id", "req-" + std::to_string(requestId)}};
    return a;
}

Answer errorAnswer(int status, const std::string& code, const std::string& message, int requestId) {
    return xmlAnswer(status,
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + xmlEscape(code) + "</Code><Message>" +
                         xmlEscape(message) + "</Message><RequestId>req-" + std::to_string(requestId) +
                         "</RequestId><HostId>fake</HostId></Error>",
                     requestId);
}

// The listing page of a bucket as the service pages it.
std::string listing(const std::map<std::string, std::string>& objects, const std::string& prefix,
                    const std::string& marker, const std::string& delimiter, int64_t maxKeys) {
    std::vector<std::string> keys, prefixes;
    std::string last, next;
    bool truncated = false;
    int64_t count = 0;
    for (auto it = objects.upper_bound(marker); it != objects.end(); ++it) {
        const std::string& key = it->first;
        if (key.compare(0, prefix.size(), prefix) != 0) continue;
        std::string entry = key;
        bool isPrefix = false;
        if (!delimiter.empty()) {
            const size_t at = key.find(delimiter, prefix.size());
            if (at != std::string::npos) {
                entry = key.substr(0, at + delimiter.size());
                isPrefix = true;
                if (entry <= marker || entry == last) continue;
            }
        }
        if (count == maxKeys) {
            truncated = true;
            break;
        }
        (isPrefix ? prefixes : keys).push_back(entry);
        last = entry;
        ++count;
    }
    if (truncated) next = last;
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ListBucketResult><Name>b</Name><Prefix>" +
                      xmlEscape(prefix) + "</Prefix><Marker>" + xmlEscape(marker) + "</Marker><MaxKeys>" +
                      std::to_string(maxKeys) + "</MaxKeys><Delimiter>" + xmlEscape(delimiter) +
                      "</Delimiter><IsTruncated>" + (truncated ? "true" : "false") + "</IsTruncated>";
    if (truncated) xml += "<NextMarker>" + xmlEscape(next) + "</NextMarker>";
    for (const std::string& k : keys)
        xml += "<Contents><Key>" + xmlEscape(k) + "</Key><Size>" + std::to_string(objects.at(k).size()) +
               "</Size></Contents>";
    for (const std::string& p : prefixes) xml += "<CommonPrefixes><Prefix>" + xmlEscape(p) + "</Prefix></CommonPrefixes>";
    return xml + "</ListBucketResult>";
}

}  // namespace

FakeObjectStorage::FakeObjectStorage() = default;

FakeObjectStorage::~FakeObjectStorage() { stop(); }

bool FakeObjectStorage::start(Options options) {
    options_ = std::move(options);
    fake_http::Server::Options o;
    o.tls = options_.tls;
    o.answer = [this](int, const Request& req) { return answerObject(req); };
    if (!objects_.start(o)) return false;
    fake_http::Server::Options s;
    s.tls = options_.tls;
    s.answer = [this](int, const Request& req) { return answerSts(req); };
    return sts_.start(s);
}

void FakeObjectStorage::stop() {
    objects_.stop();
    sts_.stop();
}

void FakeObjectStorage::putObject(const std::string& bucket, const std::string& key, const std::string& data) {
    std::lock_guard<std::mutex> lock(mu_);
    store_[bucket][key] = data;
}

std::optional<std::string> FakeObjectStorage::object(const std::string& bucket, const std::string& key) const {
    std::lock_guard<std::mutex> lock(mu_);
    auto b = store_.find(bucket);
    if (b == store_.end()) return std::nullopt;
    auto o = b->second.find(key);
    if (o == b->second.end()) return std::nullopt;
    return o->second;
}

std::vector<std::string> FakeObjectStorage::keys(const std::string& bucket) const {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<std::string> out;
    if (auto b = store_.find(bucket); b != store_.end())
        for (const auto& [k, v] : b->second) out.push_back(k);
    return out;
}

void FakeObjectStorage::failNext(FaultScript f) {
    std::lock_guard<std::mutex> lock(mu_);
    faults_.push_back(std::move(f));
}

void FakeObjectStorage::setStsAnswer(StsAnswer a) {
    std::lock_guard<std::mutex> lock(mu_);
    stsAnswer_ = std::move(a);
}

std::vector<HttpRecord> FakeObjectStorage::records() const {
    std::lock_guard<std::mutex> lock(mu_);
    return records_;
}

std::vector<StsRecord> FakeObjectStorage::stsRecords() const {
    std::lock_guard<std::mutex> lock(mu_);
    return stsRecords_;
}

bool FakeObjectStorage::waitForRequests(size_t n, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mu_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return records_.size() >= n; });
}

void FakeObjectStorage::record(HttpRecord rec) {
    records_.push_back(std::move(rec));
    ++generation_;
    changed_.notify_all();
}

Answer FakeObjectStorage::answerObject(const Request& req) {
    std::lock_guard<std::mutex> lock(mu_);
    const int id = nextRequestId_++;
    HttpRecord rec;
    rec.method = std::string(req.method_string());
    rec.target = std::string(req.target());
    rec.headers = fake_http::headersOf(req);
    rec.body = req.body();
    rec.at = fake_http::Clock::now();
    auto done = [&](Answer a) {
        rec.status = a.silent ? 0 : a.status;
        rec.reply = a.body;
        record(std::move(rec));
        return a;
    };

    // Which bucket: the Host names it.
    std::string host = header(rec.headers, "host");
    if (const size_t colon = host.rfind(':'); colon != std::string::npos) host.resize(colon);
    std::string bucket;
    const std::string suffix = "." + options_.endpointHost;
    if (host.size() > suffix.size() && host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0)
        bucket = host.substr(0, host.size() - suffix.size());
    else if (host != options_.endpointHost)
        return done(errorAnswer(400, "InvalidArgument", "host not of this endpoint", id));
    rec.route = bucket;

    Target t = splitTarget(rec.target);
    if (!t.ok || t.path.empty() || t.path[0] != '/') return done(errorAnswer(400, "InvalidURI", "bad request target", id));
    const std::string key = t.path.substr(1);
    const std::string verb = rec.method;

    // Who asks: a signed URL or a signed header.
    if (auto urlId = queryValue(t.query, "OSSAccessKeyId")) {
        const std::string expires = queryValue(t.query, "Expires").value_or("");
        const std::string token = queryValue(t.query, "security-token").value_or("");
        char* end = nullptr;
        const long long at = std::strtoll(expires.c_str(), &end, 10);
        if (expires.empty() || *end) return done(errorAnswer(403, "AccessDenied", "bad Expires", id));
        if (at < nowUnix()) return done(errorAnswer(403, "AccessDenied", "Request has expired", id));
        const auto expected = osssign::SignUrl(verb, bucket, key, at, options_.accessId, options_.secret, token);
        if (*urlId != options_.accessId || queryValue(t.query, "Signature").value_or("") != expected.sig.signature)
            return done(errorAnswer(403, "SignatureDoesNotMatch", "signature of the URL does not match", id));
        if (!options_.token.empty() && token != options_.token)
            return done(errorAnswer(403, "InvalidAccessKeyId", "bad security token", id));
    } else {
        const auto date = osssign::ParseHttpDate(header(rec.headers, "date"));
        if (!date || std::llabs(*date - nowUnix()) > options_.maxSkewSeconds)
            return done(errorAnswer(403, "RequestTimeTooSkewed", "date missing or too far off", id));
        osssign::ObjectRequest sr;
        sr.verb = verb;
        sr.contentMd5 = header(rec.headers, "content-md5");
        sr.contentType = header(rec.headers, "content-type");
        sr.date = header(rec.headers, "date");
        for (const auto& [n, v] : rec.headers) sr.headers.emplace_back(n, v);
        sr.bucket = bucket;
        sr.key = key;
        sr.query = t.query;
        const std::string expected =
            osssign::Authorization(options_.accessId, osssign::SignObject(sr, options_.secret).signature);
        if (!fake_http::headerEquals(rec.headers, "authorization", expected))
            return done(errorAnswer(403, "SignatureDoesNotMatch", "signature does not match", id));
        if (!options_.token.empty() && header(rec.headers, "x-oss-security-token") != options_.token)
            return done(errorAnswer(403, "InvalidAccessKeyId", "bad security token", id));
    }
    if (const std::string md5 = header(rec.headers, "content-md5"); !md5.empty())
        if (md5 != pellwin::crypto::Base64Encode(pellwin::crypto::MD5Raw(rec.body)))
            return done(errorAnswer(400, "InvalidDigest", "Content-MD5 does not match the body", id));
    if (bucket.empty()) return done(errorAnswer(400, "InvalidBucketName", "no bucket", id));

    std::optional<FaultScript> fault;
    if (!faults_.empty()) {
        fault = faults_.front();
        faults_.pop_front();
    }
    if (fault && fault->fault == Fault::Status) return done(errorAnswer(fault->status, fault->code, fault->message, id));
    if (fault && fault->fault == Fault::StallBeforeHeaders) {
        Answer a;
        a.silent = true;
        return done(a);
    }

    auto& objects = store_[bucket];
    auto withFault = [&](Answer a) {
        if (fault && (fault->fault == Fault::StallMidBody || fault->fault == Fault::CutBody)) {
            a.bodyBytesSent = a.body.size() / 2;
            a.stallAfterSent = fault->fault == Fault::StallMidBody;
            if (a.headers.empty()) a.headers.emplace_back("Content-Type", "application/octet-stream");
        }
        return done(a);
    };

    if (verb == "GET" && key.empty()) {
        const std::string maxKeys = queryValue(t.query, "max-keys").value_or("100");
        return withFault(xmlAnswer(200,
                                   listing(objects, queryValue(t.query, "prefix").value_or(""),
                                           queryValue(t.query, "marker").value_or(""),
                                           queryValue(t.query, "delimiter").value_or(""), std::atoll(maxKeys.c_str())),
                                   id));
    }
    if (verb == "POST" && key.empty() && queryValue(t.query, "delete")) {
        tinyxml2::XMLDocument doc;
        if (doc.Parse(rec.body.data(), rec.body.size()) != tinyxml2::XML_SUCCESS || !doc.RootElement())
            return done(errorAnswer(400, "MalformedXML", "delete body is no XML", id));
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DeleteResult>";
        for (auto* o = doc.RootElement()->FirstChildElement("Object"); o; o = o->NextSiblingElement("Object")) {
            auto* k = o->FirstChildElement("Key");
            const std::string name = k && k->GetText() ? k->GetText() : "";
            objects.erase(name);
            xml += "<Deleted><Key>" + xmlEscape(name) + "</Key></Deleted>";
        }
        return done(xmlAnswer(200, xml + "</DeleteResult>", id));
    }
    if (key.empty()) return done(errorAnswer(405, "MethodNotAllowed", "not served", id));

    if (verb == "PUT") {
        const std::string source = header(rec.headers, "x-oss-copy-source");
        if (source.empty()) {
            objects[key] = rec.body;
            return done(xmlAnswer(200, "", id));
        }
        auto decoded = osssign::PercentDecode(source);
        const std::string prefix = "/" + bucket + "/";
        if (!decoded || decoded->compare(0, prefix.size(), prefix) != 0)
            return done(errorAnswer(400, "InvalidArgument", "bad copy source", id));
        auto src = objects.find(decoded->substr(prefix.size()));
        if (src == objects.end()) return done(errorAnswer(404, "NoSuchKey", "The specified key does not exist.", id));
        objects[key] = src->second;
        return done(xmlAnswer(200, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CopyObjectResult></CopyObjectResult>", id));
    }
    if (verb == "DELETE") {
        objects.erase(key);
        Answer a = xmlAnswer(204, "", id);
        return done(a);
    }
    auto it = objects.find(key);
    if (verb == "HEAD") {
        Answer a = it == objects.end() ? xmlAnswer(404, "", id) : xmlAnswer(200, it->second, id);
        a.headOnly = true;
        return done(a);
    }
    if (verb != "GET") return done(errorAnswer(405, "MethodNotAllowed", "not served", id));
    if (it == objects.end()) return done(errorAnswer(404, "NoSuchKey", "The specified key does not exist.", id));
    const std::string& data = it->second;
    const std::string range = header(rec.headers, "range");
    if (range.empty() || (fault && fault->fault == Fault::WholeForRange)) {
        Answer a = xmlAnswer(200, data, id);
        a.headers[0].second = "application/octet-stream";
        return withFault(a);
    }
    long long first = -1, last = -1;
    if (std::sscanf(range.c_str(), "bytes=%lld-%lld", &first, &last) < 1 || first < 0)
        return done(errorAnswer(400, "InvalidArgument", "bad range", id));
    const long long size = static_cast<long long>(data.size());
    if (first >= size) return done(errorAnswer(416, "InvalidRange", "The requested range is not satisfiable", id));
    if (last < 0 || last >= size) last = size - 1;  // clamped, as the service does
    Answer a = xmlAnswer(206, data.substr(static_cast<size_t>(first), static_cast<size_t>(last - first + 1)), id);
    a.headers[0].second = "application/octet-stream";
    const long long shown = fault && fault->fault == Fault::WrongRange ? first + 1 : first;
    a.headers.emplace_back("Content-Range", "bytes " + std::to_string(shown) + "-" +
                                                std::to_string(shown + last - first) + "/" + std::to_string(size));
    return withFault(a);
}

Answer FakeObjectStorage::answerSts(const Request& req) {
    std::lock_guard<std::mutex> lock(mu_);
    StsRecord rec;
    Target t = splitTarget(std::string(req.target()));
    for (const auto& [n, v] : t.query) rec.params.emplace(n, v);
    std::map<std::string, std::string> signedParams = rec.params;
    signedParams.erase("Signature");
    const auto expected = osssign::SignRpc("GET", signedParams, options_.stsSecret);
    rec.signatureOk = t.ok && rec.params["AccessKeyId"] == options_.stsAccessId &&
                      rec.params["Signature"] == expected.signature && rec.params["Action"] == "AssumeRole";
    Answer a;
    a.headers = {{"Content-Type", "application/json"}};
    if (!rec.signatureOk) {
        a.status = 400;
        a.body = R"({"RequestId":"sts-1","Code":"SignatureDoesNotMatch","Message":"Specified signature is not matched."})";
    } else if (stsAnswer_.raw) {
        a.status = stsAnswer_.status;
        a.body = *stsAnswer_.raw;
    } else {
        a.status = stsAnswer_.status;
        a.body = R"({"RequestId":"sts-1","AssumedRoleUser":{"Arn":"acs:ram::1:role/r","AssumedRoleId":"1:oss_rw"},)"
                 R"("Credentials":{"AccessKeyId":")" + stsAnswer_.accessId + R"(","AccessKeySecret":")" + stsAnswer_.secret +
                 R"(","SecurityToken":")" + stsAnswer_.token + R"(","Expiration":")" + stsAnswer_.expiration + "\"}}";
    }
    rec.status = a.status;
    stsRecords_.push_back(std::move(rec));
    ++generation_;
    changed_.notify_all();
    return a;
}

}  // namespace fake_object_storage
