// The TC3-HMAC-SHA256 signature of provider B's API requests (the
// temporary-credential service): pure functions of the request, the key
// and the time, each also giving what it signed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pellwin::osssign::tc3 {

struct Request {
    std::string method = "POST";
    std::string query;  // the canonical query; empty for POST
    std::string contentType = "application/json; charset=utf-8";
    std::string host;
    std::string body;
    std::string service;  // "sts"
    int64_t timestamp = 0;
};

struct Signed {
    std::string canonicalRequest;
    std::string date;   // yyyy-mm-dd (UTC) of the timestamp
    std::string scope;  // date/service/tc3_request
    std::string stringToSign;
    std::string signature;  // hex
    std::string authorization;
};

// method \n "/" \n query \n content-type:..\nhost:..\n \n content-type;host \n hex SHA256(body)
std::string CanonicalRequest(const Request& req);
Signed Sign(const Request& req, std::string_view secretId, std::string_view secretKey);

}  // namespace pellwin::osssign::tc3
