/*
 * Serves an in-memory object store and a credential service from two HTTP servers that share one
 * mutex. An object request is matched to a bucket by its Host, checked against a freshly computed
 * signature, given the next queued fault, and only then reaches the store; it is recorded together
 * with its answer. The credential side also recomputes the signature and then answers from a
 * scripted reply. Both handlers hold mu_ from start to end, so requests run one at a time, and the
 * calls that seed or read state take the same mutex.
 */
#include "object_storage.h"

#include <tinyxml2.h>

#include <chrono>
#include <cstdlib>

#include "baselib/crypto/base64.h"
#include "baselib/crypto/digest.h"
#include "osssign/cos.h"
#include "osssign/osssign.h"
#include "osssign/tc3.h"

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

// ok turns false when a piece fails to decode and is never set back. Path and query may then be
// incomplete, so check ok before relying on them.
struct Target {
    std::string path;
    osssign::Pairs query;  // decoded
    bool ok = true;
};

// Splits before decoding, so an escaped & or = inside a name or value does not act as a separator.
// "/a%20b?x=1&y" gives path "/a b" and the pairs x with "1" and y with an empty value.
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
            // Only the first = divides, so "a=b=c" is the name "a" with the value "b=c". Without a
            // =, eq is npos and the whole part is the name.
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

// What differs between the two providers' object services once a request
// is let in.
struct Face {
    const char* requestIdHeader;
    const char* copySourceHeader;
    std::string copySourcePrefix;  // what the decoded copy source starts with
};

const char* const kAliRequestId = "x-oss-request-id";

// Content-Type must stay the first header, because the object GET branches overwrite headers[0] to
// change the type.
Answer xmlAnswer(int status, std::string body, int requestId, const char* requestIdHeader = kAliRequestId) {
    Answer a;
    a.status = status;
    a.body = std::move(body);
    a.headers = {{"Content-Type", "application/xml"}, {requestIdHeader, "req-" + std::to_string(requestId)}};
    return a;
}

Answer errorAnswer(int status, const std::string& code, const std::string& message, int requestId,
                   const char* requestIdHeader = kAliRequestId) {
    return xmlAnswer(status,
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + xmlEscape(code) + "</Code><Message>" +
                         xmlEscape(message) + "</Message><RequestId>req-" + std::to_string(requestId) +
                         "</RequestId><HostId>fake</HostId></Error>",
                     requestId, requestIdHeader);
}

// The listing page of a bucket as the service pages it.
std::string listing(const std::map<std::string, std::string>& objects, const std::string& prefix,
                    const std::string& marker, const std::string& delimiter, int64_t maxKeys) {
    // Keys come in sorted order, so those that share a rolled-up prefix lie next to each other,
    // and comparing with last alone is enough to drop repeats.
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
            // The search starts after the prefix, so a delimiter within the prefix does not count:
            // prefix "a/", delimiter "/" and key "a/b/c" give the entry "a/b/".
            const size_t at = key.find(delimiter, prefix.size());
            if (at != std::string::npos) {
                entry = key.substr(0, at + delimiter.size());
                isPrefix = true;
                // A marker can itself be a rolled-up prefix. After marker "a/" the keys "a/1" and
                // "a/2" sort behind it but roll up to "a/" again, which the page before has
                // already shown.
                if (entry <= marker || entry == last) continue;
            }
        }
        // Tested only once a further entry is known to exist, so a listing of exactly maxKeys
        // entries is not called truncated. With maxKeys 2 and keys a, b and c, the loop stops at c
        // and NextMarker is b; upper_bound then starts the next page at c.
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

// options_ is filled before either server starts, because the callbacks read it. If the second
// server fails to start, the first is left running until stop() or the destructor.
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

// Scripts queue in call order. Each object request that passes the signature, digest and bucket
// checks takes one, so two calls affect the next two such requests.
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

// Counts the object requests recorded so far: with 3 on record, waiting for one more needs n = 4.
// Credential requests wake the wait too but do not add to records_. Returns false when the time
// runs out first.
bool FakeObjectStorage::waitForRequests(size_t n, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mu_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return records_.size() >= n; });
}

// The caller must hold mu_. answerObject already does, and one thread must not lock a std::mutex
// twice.
void FakeObjectStorage::record(HttpRecord rec) {
    records_.push_back(std::move(rec));
    ++generation_;
    changed_.notify_all();
}

namespace {

// Provider B's signature, key time and token; nullopt when they hold.
std::optional<Answer> checkCos(const Options& o, const HttpRecord& rec, const Target& t, int id) {
    auto refuse = [&](int status, const char* code, const char* message) {
        return errorAnswer(status, code, message, id, "x-cos-request-id");
    };
    // A pre-signed URL carries the fields in its query, a header request in Authorization.
    const bool presigned = queryValue(t.query, "q-signature").has_value();
    osssign::cos::AuthFields f;
    std::string token;
    if (presigned) {
        f.algorithm = queryValue(t.query, "q-sign-algorithm").value_or("");
        f.ak = queryValue(t.query, "q-ak").value_or("");
        f.signTime = queryValue(t.query, "q-sign-time").value_or("");
        f.keyTime = queryValue(t.query, "q-key-time").value_or("");
        f.headerList = queryValue(t.query, "q-header-list").value_or("");
        f.paramList = queryValue(t.query, "q-url-param-list").value_or("");
        f.signature = queryValue(t.query, "q-signature").value_or("");
        token = queryValue(t.query, "x-cos-security-token").value_or("");
    } else {
        f = osssign::cos::ParseAuthorization(header(rec.headers, "authorization"));
        token = header(rec.headers, "x-cos-security-token");
    }
    if (f.algorithm != "sha1" || f.ak != o.accessId) return refuse(403, "InvalidAccessKeyId", "unknown key id");
    long long t0 = 0, t1 = 0;
    char tail = 0;
    // The %c catches anything after the second number: "100;200" converts two values and
    // "100;200x" three, so both short and overlong texts are refused. Sign time and key time must
    // also be the same text.
    if (std::sscanf(f.keyTime.c_str(), "%lld;%lld%c", &t0, &t1, &tail) != 2 || f.signTime != f.keyTime)
        return refuse(403, "AccessDenied", "bad key time");
    const long long now = nowUnix();
    // The skew allowance applies to the start only. With t0 1000, t1 1600 and a skew of 60, the
    // times 940 to 1600 pass, both ends included.
    if (now < t0 - o.maxSkewSeconds || now > t1) return refuse(403, "AccessDenied", "Request has expired");

    auto listed = [](const std::string& list) {
        std::vector<std::string> names;
        size_t start = 0;
        while (!list.empty() && start <= list.size()) {
            const size_t semi = list.find(';', start);
            names.push_back(list.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
            if (semi == std::string::npos) break;
            start = semi + 1;
        }
        return names;
    };
    osssign::cos::Request sr;
    sr.method = rec.method;
    sr.path = t.path;
    bool hostSigned = false;
    // Rebuilds the signed request from just the names the caller listed, with the values that
    // arrived. A listed header that was not sent counts as empty.
    for (const std::string& name : listed(f.headerList)) {
        hostSigned = hostSigned || name == "host";
        sr.headers.emplace_back(name, header(rec.headers, name.c_str()));
    }
    // Every x-cos-* header must be signed, or a copy source could be swapped.
    if (!presigned)
        for (const auto& [name, value] : rec.headers)
            if (name.rfind("x-cos-", 0) == 0 && (";" + f.headerList + ";").find(";" + name + ";") == std::string::npos)
                return refuse(403, "AccessDenied", "x-cos header not signed");
    // The Host names the bucket and the path does not, so a signature without it would hold for
    // the same key in another bucket.
    if (!hostSigned) return refuse(403, "AccessDenied", "host not signed");
    for (const std::string& name : listed(f.paramList))
        sr.params.emplace_back(name, queryValue(t.query, name).value_or(""));
    const auto expected = osssign::cos::Sign(sr, o.accessId, o.secret, f.keyTime);
    // The lists are compared as well as the signature, so the names the caller claims must match,
    // in text and order, those that Sign returns.
    if (expected.signature != f.signature || expected.headerList != f.headerList || expected.paramList != f.paramList)
        return refuse(403, "SignatureDoesNotMatch", "signature does not match");
    if (!o.token.empty() && token != o.token) return refuse(403, "InvalidAccessKeyId", "bad security token");
    return std::nullopt;
}

}  // namespace

// The order of steps matters: the Host gives the bucket, the bucket is needed to check the
// signature, and only a request that passes can use up a fault or touch the store. Each return
// goes through done, so refused requests are recorded too.
Answer FakeObjectStorage::answerObject(const Request& req) {
    std::lock_guard<std::mutex> lock(mu_);
    const int id = nextRequestId_++;
    HttpRecord rec;
    rec.method = std::string(req.method_string());
    rec.target = std::string(req.target());
    rec.headers = fake_http::headersOf(req);
    rec.body = req.body();
    rec.at = fake_http::Clock::now();
    // Moves rec into records_, so it may run only once per request and nothing may read rec
    // afterwards. A silent answer is recorded with status 0.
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
    // Sets bucket only on a match. For the endpoint "oss.test", host "b.oss.test" gives "b"; the
    // bare endpoint is shorter than the suffix and leaves bucket empty.
    auto below = [&](const std::string& endpoint) {
        const std::string suffix = "." + endpoint;
        if (host.size() <= suffix.size() || host.compare(host.size() - suffix.size(), suffix.size(), suffix) != 0)
            return false;
        bucket = host.substr(0, host.size() - suffix.size());
        return true;
    };
    const bool cos = !options_.cosEndpointHost.empty() && below(options_.cosEndpointHost);
    // The bare endpoint is let through here with an empty bucket and refused further down, after
    // the signature check, as InvalidBucketName.
    if (!cos && !below(options_.endpointHost) && host != options_.endpointHost)
        return done(errorAnswer(400, "InvalidArgument", "host not of this endpoint", id));
    rec.route = bucket;

    Target t = splitTarget(rec.target);
    if (!t.ok || t.path.empty() || t.path[0] != '/') return done(errorAnswer(400, "InvalidURI", "bad request target", id));
    const std::string key = t.path.substr(1);
    const std::string verb = rec.method;
    const Face face = cos ? Face{"x-cos-request-id", "x-cos-copy-source", bucket + "." + options_.cosEndpointHost + "/"}
                          : Face{kAliRequestId, "x-oss-copy-source", "/" + bucket + "/"};
    auto xml = [&](int status, std::string text) { return xmlAnswer(status, std::move(text), id, face.requestIdHeader); };
    auto refuse = [&](int status, const std::string& code, const std::string& message) {
        return done(errorAnswer(status, code, message, id, face.requestIdHeader));
    };

    // Who asks: a signed URL or a signed header.
    if (cos) {
        if (auto refused = checkCos(options_, rec, t, id)) return done(*refused);
    } else if (auto urlId = queryValue(t.query, "OSSAccessKeyId")) {
        const std::string expires = queryValue(t.query, "Expires").value_or("");
        const std::string token = queryValue(t.query, "security-token").value_or("");
        char* end = nullptr;
        const long long at = std::strtoll(expires.c_str(), &end, 10);
        // *end is not zero when text follows the digits, so "1700x" is refused. The number has to
        // be read before the signature is checked, because SignUrl takes it as an input.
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
    // A signature over the header says nothing about the body, so the digest is computed again
    // from the bytes that arrived. The header holds the Base64 of the raw digest, not of its hex
    // text.
    if (const std::string md5 = header(rec.headers, "content-md5"); !md5.empty())
        if (md5 != pellwin::crypto::Base64Encode(pellwin::crypto::MD5Raw(rec.body)))
            return refuse(400, "InvalidDigest", "Content-MD5 does not match the body");
    if (bucket.empty()) return refuse(400, "InvalidBucketName", "no bucket");

    // One script per request, whatever the verb. A script that does not fit, such as WholeForRange
    // on a PUT, is used up without effect.
    std::optional<FaultScript> fault;
    if (!faults_.empty()) {
        fault = faults_.front();
        faults_.pop_front();
    }
    // This fault and the next return before the store is touched, so a PUT or DELETE that meets
    // them changes nothing.
    if (fault && fault->fault == Fault::Status) return refuse(fault->status, fault->code, fault->message);
    if (fault && fault->fault == Fault::StallBeforeHeaders) {
        Answer a;
        a.silent = true;
        return done(a);
    }

    auto& objects = store_[bucket];
    // Limits the body to half, rounded down: 101 bytes give 50. The two kinds of fault differ only
    // in stallAfterSent. Just the listing and the object GET pass through here.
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
        return withFault(xml(200, listing(objects, queryValue(t.query, "prefix").value_or(""),
                                          queryValue(t.query, "marker").value_or(""),
                                          queryValue(t.query, "delimiter").value_or(""), std::atoll(maxKeys.c_str()))));
    }
    if (verb == "POST" && key.empty() && queryValue(t.query, "delete")) {
        tinyxml2::XMLDocument doc;
        if (doc.Parse(rec.body.data(), rec.body.size()) != tinyxml2::XML_SUCCESS || !doc.RootElement())
            return refuse(400, "MalformedXML", "delete body is no XML");
        std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DeleteResult>";
        for (auto* o = doc.RootElement()->FirstChildElement("Object"); o; o = o->NextSiblingElement("Object")) {
            auto* k = o->FirstChildElement("Key");
            // A missing or empty Key is taken as the empty name. A name that is not stored is
            // still reported as deleted, since erase ignores it.
            const std::string name = k && k->GetText() ? k->GetText() : "";
            objects.erase(name);
            out += "<Deleted><Key>" + xmlEscape(name) + "</Key></Deleted>";
        }
        return done(xml(200, out + "</DeleteResult>"));
    }
    if (key.empty()) return refuse(405, "MethodNotAllowed", "not served");

    if (verb == "PUT") {
        const std::string source = header(rec.headers, face.copySourceHeader);
        if (source.empty()) {
            objects[key] = rec.body;
            return done(xml(200, ""));
        }
        auto decoded = osssign::PercentDecode(source);
        const std::string& prefix = face.copySourcePrefix;
        // The prefix holds this request's own bucket, so a source in another bucket is refused.
        // With bucket b and the prefix "/b/", the source "/b/dir/x" gives the key "dir/x".
        if (!decoded || decoded->compare(0, prefix.size(), prefix) != 0)
            return refuse(400, "InvalidArgument", "bad copy source");
        auto src = objects.find(decoded->substr(prefix.size()));
        if (src == objects.end()) return refuse(404, "NoSuchKey", "The specified key does not exist.");
        // src stays valid when the target key is new, because inserting into a std::map moves no
        // element. Source and target may be the same key.
        objects[key] = src->second;
        return done(xml(200, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CopyObjectResult></CopyObjectResult>"));
    }
    if (verb == "DELETE") {
        objects.erase(key);
        Answer a = xml(204, "");
        return done(a);
    }
    auto it = objects.find(key);
    if (verb == "HEAD") {
        // An absent key gives 404 without the error document that GET sends. For a stored key the
        // bytes go into the answer, and so into the record, with headOnly set.
        Answer a = it == objects.end() ? xml(404, "") : xml(200, it->second);
        a.headOnly = true;
        return done(a);
    }
    if (verb != "GET") return refuse(405, "MethodNotAllowed", "not served");
    if (it == objects.end()) return refuse(404, "NoSuchKey", "The specified key does not exist.");
    const std::string& data = it->second;
    const std::string range = header(rec.headers, "range");
    if (range.empty() || (fault && fault->fault == Fault::WholeForRange)) {
        Answer a = xml(200, data);
        a.headers[0].second = "application/octet-stream";
        return withFault(a);
    }
    long long first = -1, last = -1;
    // One converted number is enough: "bytes=10-" leaves last at -1, which is clamped to the end
    // below. A suffix range such as "bytes=-5" reads as first = -5 and is refused.
    if (std::sscanf(range.c_str(), "bytes=%lld-%lld", &first, &last) < 1 || first < 0)
        return refuse(400, "InvalidArgument", "bad range");
    const long long size = static_cast<long long>(data.size());
    // An empty object has no first byte to offer, so a range that gets this far ends in 416.
    if (first >= size) return refuse(416, "InvalidRange", "The requested range is not satisfiable");
    if (last < 0 || last >= size) last = size - 1;  // clamped, as the service does
    // With size 100, "bytes=90-200" has last clamped to 99, sends 10 bytes and reports "bytes
    // 90-99/100".
    Answer a = xml(206, data.substr(static_cast<size_t>(first), static_cast<size_t>(last - first + 1)));
    a.headers[0].second = "application/octet-stream";
    // WrongRange shifts only the header; the body stays as asked. The same example then reports
    // "bytes 91-100/100".
    const long long shown = fault && fault->fault == Fault::WrongRange ? first + 1 : first;
    a.headers.emplace_back("Content-Range", "bytes " + std::to_string(shown) + "-" +
                                                std::to_string(shown + last - first) + "/" + std::to_string(size));
    return withFault(a);
}

// Tells two protocols apart by shape: a POST with x-tc-action goes to answerFederation, which runs
// under the lock taken here, and the rest is read as a signed query.
Answer FakeObjectStorage::answerSts(const Request& req) {
    std::lock_guard<std::mutex> lock(mu_);
    if (req.method() == fake_http::http::verb::post && req.find("x-tc-action") != req.end()) return answerFederation(req);
    StsRecord rec;
    Target t = splitTarget(std::string(req.target()));
    for (const auto& [n, v] : t.query) rec.params.emplace(n, v);
    // The signature cannot cover itself, so it is taken out of a copy. The copy has to be made
    // before the lookups with [] below, which add empty entries for names that were not sent.
    std::map<std::string, std::string> signedParams = rec.params;
    signedParams.erase("Signature");
    const auto expected = osssign::SignRpc("GET", signedParams, options_.stsSecret);
    rec.signatureOk = t.ok && rec.params["AccessKeyId"] == options_.stsAccessId &&
                      rec.params["Signature"] == expected.signature && rec.params["Action"] == "AssumeRole";
    Answer a;
    a.headers = {{"Content-Type", "application/json"}};
    // A failed check outranks the scripted answer, so a raw body or a scripted status shows up
    // only for correctly signed requests.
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

// Must be called with mu_ held and must not lock it again. The action and its companions arrive as
// headers and are copied into params, where an absent one stands as empty.
Answer FakeObjectStorage::answerFederation(const Request& req) {
    StsRecord rec;
    rec.headers = fake_http::headersOf(req);
    rec.body = req.body();
    for (const char* name : {"x-tc-action", "x-tc-version", "x-tc-region", "x-tc-timestamp"})
        rec.params.emplace(name, header(rec.headers, name));
    osssign::tc3::Request tr;
    tr.host = header(rec.headers, "host");
    tr.contentType = header(rec.headers, "content-type");
    tr.body = rec.body;
    tr.service = "sts";
    char* end = nullptr;
    const std::string stamp = rec.params["x-tc-timestamp"];
    tr.timestamp = std::strtoll(stamp.c_str(), &end, 10);
    // The stamp must be a whole number with nothing after it, and at most maxSkewSeconds from now
    // in either direction.
    const bool fresh = !stamp.empty() && !*end && std::llabs(tr.timestamp - nowUnix()) <= options_.maxSkewSeconds;
    const auto expected = osssign::tc3::Sign(tr, options_.stsAccessId, options_.stsSecret);
    rec.signatureOk = fresh && fake_http::headerEquals(rec.headers, "authorization", expected.authorization) &&
                      rec.params["x-tc-action"] == "GetFederationToken" && rec.params["x-tc-version"] == "2018-08-13";
    Answer a;
    a.headers = {{"Content-Type", "application/json"}};
    // The service answers its refusals with 200 and an Error member.
    a.status = 200;
    if (!rec.signatureOk) {
        a.body = R"({"Response":{"Error":{"Code":"AuthFailure.SignatureFailure","Message":"The provided credentials could not be validated."},"RequestId":"sts-1"}})";
    } else if (stsAnswer_.raw) {
        a.status = stsAnswer_.status;
        a.body = *stsAnswer_.raw;
    } else {
        a.status = stsAnswer_.status;
        a.body = R"({"Response":{"Credentials":{"Token":")" + stsAnswer_.token + R"(","TmpSecretId":")" + stsAnswer_.accessId +
                 R"(","TmpSecretKey":")" + stsAnswer_.secret + R"("},"ExpiredTime":)" +
                 std::to_string(stsAnswer_.expiredTime) + R"(,"Expiration":")" + stsAnswer_.expiration +
                 R"(","RequestId":"sts-1"}})";
    }
    rec.status = a.status;
    stsRecords_.push_back(std::move(rec));
    ++generation_;
    changed_.notify_all();
    return a;
}

}  // namespace fake_object_storage
