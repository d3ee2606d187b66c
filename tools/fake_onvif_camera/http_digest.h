#pragma once
// The camera side of HTTP Digest (RFC 2617): the challenge it sends with 401
// and the check of an Authorization answer.
#include <map>
#include <optional>
#include <string>

namespace fake_onvif {

struct DigestScript {
    bool enabled = false;
    std::string realm = "fake-onvif";
    std::string qop = "auth";  // as offered; empty: no qop in the challenge
    std::string nonce = "3f1c2b9a7d6e5f40";
    std::optional<std::string> opaque;  // absent: no opaque in the challenge
};

std::string challengeHeader(const DigestScript& script);

// The items of an Authorization value after "Digest"; empty items (such as
// a lone space before the first comma) are skipped. Empty map when it is
// not a Digest answer.
std::map<std::string, std::string> parseAuthorization(const std::string& value);

// Whether `value` answers the challenge of `script` for this account, method and target.
bool digestMatches(const DigestScript& script, const std::string& value, const std::string& user,
                   const std::string& password, const std::string& method, const std::string& target);

}  // namespace fake_onvif
