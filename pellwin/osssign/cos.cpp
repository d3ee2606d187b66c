#include "osssign/cos.h"

#include <algorithm>
#include <cctype>

#include "baselib/common/format.h"
#include "baselib/crypto/digest.h"

namespace pellwin::osssign::cos {
namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string hexHmacSha1(std::string_view key, std::string_view data) { return HexEncode(crypto::HmacSHA1(key, data)); }

}  // namespace

std::string KeyTime(int64_t start, int64_t end) { return std::to_string(start) + ";" + std::to_string(end); }

std::string SortedPairs(const Pairs& pairs, std::string* list) {
    Pairs encoded;
    encoded.reserve(pairs.size());
    for (const auto& [name, value] : pairs) encoded.emplace_back(lower(PercentEncode(name)), PercentEncode(value));
    std::sort(encoded.begin(), encoded.end());
    std::string out, names;
    for (const auto& [name, value] : encoded) {
        if (!out.empty()) {
            out += '&';
            names += ';';
        }
        out += name + "=" + value;
        names += name;
    }
    if (list) *list = names;
    return out;
}

std::string HttpString(const Request& req, std::string* headerList, std::string* paramList) {
    return lower(req.method) + "\n" + req.path + "\n" + SortedPairs(req.params, paramList) + "\n" +
           SortedPairs(req.headers, headerList) + "\n";
}

Signed Sign(const Request& req, std::string_view secretId, std::string_view secretKey, std::string_view keyTime) {
    Signed s;
    s.keyTime = std::string(keyTime);
    s.signKey = hexHmacSha1(secretKey, s.keyTime);
    s.httpString = HttpString(req, &s.headerList, &s.paramList);
    s.stringToSign = "sha1\n" + s.keyTime + "\n" + crypto::SHA1Hex(s.httpString) + "\n";
    s.signature = hexHmacSha1(s.signKey, s.stringToSign);
    s.authorization = "q-sign-algorithm=sha1&q-ak=" + std::string(secretId) + "&q-sign-time=" + s.keyTime +
                      "&q-key-time=" + s.keyTime + "&q-header-list=" + s.headerList +
                      "&q-url-param-list=" + s.paramList + "&q-signature=" + s.signature;
    return s;
}

SignedUrl SignUrl(std::string_view method, std::string_view host, std::string_view path, std::string_view secretId,
                  std::string_view secretKey, std::string_view token, std::string_view keyTime) {
    Request req;
    req.method = std::string(method);
    req.path = std::string(path);
    req.headers = {{"host", std::string(host)}};
    SignedUrl out;
    out.sig = Sign(req, secretId, secretKey, keyTime);
    out.query = "q-sign-algorithm=sha1&q-ak=" + PercentEncode(secretId) + "&q-sign-time=" + PercentEncode(keyTime) +
                "&q-key-time=" + PercentEncode(keyTime) + "&q-header-list=" + PercentEncode(out.sig.headerList) +
                "&q-url-param-list=" + PercentEncode(out.sig.paramList) + "&q-signature=" + out.sig.signature;
    if (!token.empty()) out.query += "&x-cos-security-token=" + PercentEncode(token);
    return out;
}

AuthFields ParseAuthorization(std::string_view text) {
    AuthFields f;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t amp = text.find('&', start);
        const std::string_view part = text.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
        const size_t eq = part.find('=');
        if (eq != std::string_view::npos) {
            const std::string_view name = part.substr(0, eq);
            std::string value(part.substr(eq + 1));
            if (name == "q-sign-algorithm") f.algorithm = value;
            else if (name == "q-ak") f.ak = value;
            else if (name == "q-sign-time") f.signTime = value;
            else if (name == "q-key-time") f.keyTime = value;
            else if (name == "q-header-list") f.headerList = value;
            else if (name == "q-url-param-list") f.paramList = value;
            else if (name == "q-signature") f.signature = value;
        }
        if (amp == std::string_view::npos) break;
        start = amp + 1;
    }
    return f;
}

}  // namespace pellwin::osssign::cos
