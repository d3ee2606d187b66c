// Request signing of object storage provider B: pure functions of the
// request, the key and the key time, each also giving what it signed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "osssign/osssign.h"

namespace pellwin::osssign::cos {

// A request as signing sees it: the headers and parameters named here are
// all signed (names are matched without regard to case).
struct Request {
    std::string method;  // any case; signed lower-case
    std::string path;    // unencoded, starting with "/"
    Pairs params;        // unencoded query parameters
    Pairs headers;
};

struct Signed {
    std::string keyTime;       // "<t0>;<t1>"
    std::string signKey;       // hex HMAC-SHA1(secret, keyTime)
    std::string httpString;    // method \n path \n params \n headers \n
    std::string stringToSign;  // "sha1\n" keyTime \n hex SHA1(httpString) \n
    std::string signature;     // hex HMAC-SHA1(signKey, stringToSign)
    std::string headerList;    // "a;b" of the signed header names
    std::string paramList;     // "a;b" of the signed parameter names
    // q-sign-algorithm=sha1&q-ak=..&q-sign-time=..&q-key-time=..&q-header-list=..&q-url-param-list=..&q-signature=..
    std::string authorization;
};

std::string KeyTime(int64_t start, int64_t end);
// "k=v&k=v" of lower-case encoded names and encoded values, sorted by name;
// `list` gets "k;k".
std::string SortedPairs(const Pairs& pairs, std::string* list);
std::string HttpString(const Request& req, std::string* headerList = nullptr, std::string* paramList = nullptr);

Signed Sign(const Request& req, std::string_view secretId, std::string_view secretKey, std::string_view keyTime);

// The query of a pre-signed URL: the authorization fields (values encoded)
// and, with a token, x-cos-security-token. Only Host is signed.
struct SignedUrl {
    Signed sig;
    std::string query;
};
SignedUrl SignUrl(std::string_view method, std::string_view host, std::string_view path, std::string_view secretId,
                  std::string_view secretKey, std::string_view token, std::string_view keyTime);

// The fields of an Authorization text (or of a pre-signed query, decoded);
// empty when a field is missing.
struct AuthFields {
    std::string algorithm, ak, signTime, keyTime, headerList, paramList, signature;
};
AuthFields ParseAuthorization(std::string_view text);

}  // namespace pellwin::osssign::cos
