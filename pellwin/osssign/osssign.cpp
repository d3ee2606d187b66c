#include "osssign/osssign.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "baselib/crypto/base64.h"
#include "baselib/crypto/digest.h"

namespace pellwin::osssign {
namespace {

// Kept sorted: looked up by binary search.
const char* const kSubResources[] = {
    "acl",
    "append",
    "bucketInfo",
    "cname",
    "comp",
    "cors",
    "delete",
    "lifecycle",
    "location",
    "logging",
    "objectMeta",
    "partNumber",
    "position",
    "referer",
    "replication",
    "response-cache-control",
    "response-content-disposition",
    "response-content-encoding",
    "response-content-language",
    "response-content-type",
    "response-expires",
    "restore",
    "security-token",
    "stat",
    "symlink",
    "tagging",
    "uploadId",
    "uploads",
    "versionId",
    "versioning",
    "versions",
    "website",
};

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

bool unreserved(unsigned char c) { return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~'; }

std::string encode(std::string_view text, bool keepSlash) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (unreserved(c) || (keepSlash && c == '/')) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::tm utc(int64_t unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm;
}

Signed sign(std::string toSign, std::string_view key) {
    Signed s;
    s.signature = crypto::Base64Encode(crypto::HmacSHA1(key, toSign));
    s.stringToSign = std::move(toSign);
    return s;
}

}  // namespace

bool IsSignedSubResource(std::string_view name) {
    return std::binary_search(std::begin(kSubResources), std::end(kSubResources), name,
                              [](std::string_view a, std::string_view b) { return a < b; });
}

std::string CanonicalResource(const ObjectRequest& req) {
    std::string out = "/";
    if (!req.bucket.empty()) out += req.bucket + "/" + req.key;
    Pairs sub;
    for (const auto& q : req.query)
        if (IsSignedSubResource(q.first)) sub.push_back(q);
    std::sort(sub.begin(), sub.end());
    for (size_t i = 0; i < sub.size(); ++i) {
        out += i == 0 ? '?' : '&';
        out += sub[i].first;
        if (!sub[i].second.empty()) out += "=" + sub[i].second;
    }
    return out;
}

std::string StringToSign(const ObjectRequest& req) {
    std::string out = req.verb + "\n" + req.contentMd5 + "\n" + req.contentType + "\n" + req.date + "\n";
    std::map<std::string, std::string> signedHeaders;
    for (const auto& [name, value] : req.headers) {
        std::string n = lower(name);
        if (n.rfind("x-oss-", 0) == 0) signedHeaders.emplace(std::move(n), trim(value));
    }
    for (const auto& [name, value] : signedHeaders) out += name + ":" + value + "\n";
    return out + CanonicalResource(req);
}

Signed SignObject(const ObjectRequest& req, std::string_view secret) { return sign(StringToSign(req), secret); }

std::string Authorization(std::string_view accessId, std::string_view signature) {
    return "OSS " + std::string(accessId) + ":" + std::string(signature);
}

SignedUrl SignUrl(std::string_view verb, std::string_view bucket, std::string_view key, int64_t expires,
                  std::string_view accessId, std::string_view secret, std::string_view token) {
    ObjectRequest req;
    req.verb = std::string(verb);
    req.date = std::to_string(expires);
    req.bucket = std::string(bucket);
    req.key = std::string(key);
    const std::string trimmedToken = trim(token);
    if (!trimmedToken.empty()) req.query.emplace_back("security-token", trimmedToken);
    SignedUrl out;
    out.sig = SignObject(req, secret);
    out.query = "OSSAccessKeyId=" + PercentEncode(accessId) + "&Expires=" + req.date +
                "&Signature=" + PercentEncode(out.sig.signature);
    if (!trimmedToken.empty()) out.query += "&security-token=" + PercentEncode(trimmedToken);
    return out;
}

std::string PercentEncode(std::string_view text) { return encode(text, false); }
std::string EncodePath(std::string_view key) { return encode(key, true); }

std::optional<std::string> PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return std::nullopt;
        out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
        i += 2;
    }
    return out;
}

std::string HttpDate(int64_t unixSeconds) {
    const std::tm tm = utc(unixSeconds);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday], tm.tm_mday,
                  kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::optional<int64_t> ParseHttpDate(std::string_view text) {
    char day[4] = {}, month[4] = {}, zone[4] = {};
    int mday = 0, year = 0, hour = 0, minute = 0, second = 0, used = 0;
    const std::string s(text);
    if (std::sscanf(s.c_str(), "%3s, %d %3s %d %d:%d:%d %3s%n", day, &mday, month, &year, &hour, &minute, &second,
                    zone, &used) != 8 ||
        static_cast<size_t>(used) != s.size() || std::string(zone) != "GMT")
        return std::nullopt;
    int mon = -1;
    for (int i = 0; i < 12; ++i)
        if (std::string(month) == kMonths[i]) mon = i;
    if (mon < 0 || mday < 1 || mday > 31 || hour > 23 || minute > 59 || second > 60 || year < 1970) return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = mon;
    tm.tm_mday = mday;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return static_cast<int64_t>(timegm(&tm));
}

std::string IsoTimestamp(int64_t unixSeconds) {
    const std::tm tm = utc(unixSeconds);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string CanonicalQuery(const std::map<std::string, std::string>& params) {
    std::string out;
    for (const auto& [name, value] : params) {
        if (!out.empty()) out += '&';
        out += PercentEncode(name) + "=" + PercentEncode(value);
    }
    return out;
}

Signed SignRpc(std::string_view verb, const std::map<std::string, std::string>& params, std::string_view secret) {
    return sign(std::string(verb) + "&%2F&" + PercentEncode(CanonicalQuery(params)), std::string(secret) + "&");
}

std::map<std::string, std::string> AssumeRoleParams(const AssumeRole& a) {
    return {
        {"AccessKeyId", a.accessId},
        {"Action", "AssumeRole"},
        {"DurationSeconds", std::to_string(a.durationSeconds)},
        {"Format", "JSON"},
        {"Policy", a.policy},
        {"RoleArn", a.roleArn},
        {"RoleSessionName", a.sessionName},
        {"SignatureMethod", "HMAC-SHA1"},
        {"SignatureNonce", a.nonce},
        {"SignatureVersion", "1.0"},
        {"Timestamp", IsoTimestamp(a.timestamp)},
        {"Version", "2015-04-01"},
    };
}

SignedUrl SignAssumeRole(const AssumeRole& a, std::string_view secret) {
    const auto params = AssumeRoleParams(a);
    SignedUrl out;
    out.sig = SignRpc("GET", params, secret);
    out.query = CanonicalQuery(params) + "&Signature=" + PercentEncode(out.sig.signature);
    return out;
}

}  // namespace pellwin::osssign
