#include "osssign/tc3.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "baselib/common/format.h"
#include "baselib/crypto/digest.h"

namespace pellwin::osssign::tc3 {
namespace {

constexpr const char* kAlgorithm = "TC3-HMAC-SHA256";
constexpr const char* kSignedHeaders = "content-type;host";

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string utcDate(int64_t unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

}  // namespace

std::string CanonicalRequest(const Request& req) {
    return req.method + "\n/\n" + req.query + "\ncontent-type:" + lower(req.contentType) + "\nhost:" + lower(req.host) +
           "\n\n" + kSignedHeaders + "\n" + crypto::SHA256Hex(req.body);
}

Signed Sign(const Request& req, std::string_view secretId, std::string_view secretKey) {
    Signed s;
    s.canonicalRequest = CanonicalRequest(req);
    s.date = utcDate(req.timestamp);
    s.scope = s.date + "/" + req.service + "/tc3_request";
    s.stringToSign = std::string(kAlgorithm) + "\n" + std::to_string(req.timestamp) + "\n" + s.scope + "\n" +
                     crypto::SHA256Hex(s.canonicalRequest);
    const std::string secretDate = crypto::HmacSHA256("TC3" + std::string(secretKey), s.date);
    const std::string secretService = crypto::HmacSHA256(secretDate, req.service);
    const std::string secretSigning = crypto::HmacSHA256(secretService, "tc3_request");
    s.signature = HexEncode(crypto::HmacSHA256(secretSigning, s.stringToSign));
    s.authorization = std::string(kAlgorithm) + " Credential=" + std::string(secretId) + "/" + s.scope +
                      ", SignedHeaders=" + kSignedHeaders + ", Signature=" + s.signature;
    return s;
}

}  // namespace pellwin::osssign::tc3
