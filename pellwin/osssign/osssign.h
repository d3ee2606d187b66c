// Request signing of object storage provider A and its temporary-credential
// service: pure functions of the request, the key and the time, each also
// giving the string it signed (for tests and for the fake server's checks).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pellwin::osssign {

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct Signed {
    std::string stringToSign;
    std::string signature;  // Base64 of the HMAC-SHA1
};

// An object-service request as signing sees it.
struct ObjectRequest {
    std::string verb;
    std::string contentMd5;
    std::string contentType;
    std::string date;    // the Date header; for a signed URL the expiry in Unix seconds
    Pairs headers;       // request headers; those named x-oss-* are signed
    std::string bucket;  // empty for service-level requests
    std::string key;     // unencoded
    Pairs query;         // query parameters; only the signed sub-resources count
};

// Query parameters that are part of the signed resource.
bool IsSignedSubResource(std::string_view name);
// "/<bucket>/<key>", then the signed sub-resources sorted by name
// ("?a&b=v"); "/" alone without a bucket.
std::string CanonicalResource(const ObjectRequest& req);
// VERB\nContent-MD5\nContent-Type\nDate\n, the x-oss-* headers (lower-case,
// sorted, "name:value\n"), then the canonical resource.
std::string StringToSign(const ObjectRequest& req);
Signed SignObject(const ObjectRequest& req, std::string_view secret);
// "OSS <id>:<signature>"
std::string Authorization(std::string_view accessId, std::string_view signature);

// The query of a signed URL: OSSAccessKeyId, Expires, Signature and, with a
// token, security-token (signed as a sub-resource), each value encoded.
struct SignedUrl {
    Signed sig;
    std::string query;
};
SignedUrl SignUrl(std::string_view verb, std::string_view bucket, std::string_view key, int64_t expires,
                  std::string_view accessId, std::string_view secret, std::string_view token);

// RFC 3986 percent-encoding: everything but A-Z a-z 0-9 - _ . ~ is encoded.
std::string PercentEncode(std::string_view text);
// The same, keeping "/" (object keys in paths).
std::string EncodePath(std::string_view key);
std::optional<std::string> PercentDecode(std::string_view text);

// "Sun, 06 Nov 1994 08:49:37 GMT" and back; nullopt when it does not parse.
std::string HttpDate(int64_t unixSeconds);
std::optional<int64_t> ParseHttpDate(std::string_view text);
// "2024-01-05T10:00:00Z" (UTC).
std::string IsoTimestamp(int64_t unixSeconds);

// The temporary-credential service's query signature: the parameters
// (without Signature) sorted and encoded, "GET&%2F&" + the encoded query,
// HMAC-SHA1 with secret + "&".
std::string CanonicalQuery(const std::map<std::string, std::string>& params);
Signed SignRpc(std::string_view verb, const std::map<std::string, std::string>& params, std::string_view secret);

// The role request: Action AssumeRole, Format JSON, Version 2015-04-01,
// SignatureMethod HMAC-SHA1, SignatureVersion 1.0, AccessKeyId,
// SignatureNonce, Timestamp (UTC), RoleArn, RoleSessionName, Policy,
// DurationSeconds.
struct AssumeRole {
    std::string accessId;
    std::string roleArn;
    std::string sessionName = "oss_rw";
    std::string policy;
    int64_t durationSeconds = 0;
    std::string nonce;
    int64_t timestamp = 0;  // Unix seconds
};
std::map<std::string, std::string> AssumeRoleParams(const AssumeRole& a);
// The signed query (parameters then Signature, encoded).
SignedUrl SignAssumeRole(const AssumeRole& a, std::string_view secret);

}  // namespace pellwin::osssign
