/*
 * Builds a Digest challenge from a script and checks a client's answer against that same script.
 * digestMatches() splits the header with parseAuthorization(), compares the echoed fields and then
 * recomputes the response hash from the account's password. No state is kept between calls.
 */
#include "http_digest.h"

#include "soap_request.h"

namespace fake_onvif {

namespace {

std::string trim(const std::string& s) {
    const auto a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return std::string();
    const auto b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

}  // namespace

std::string challengeHeader(const DigestScript& s) {
    std::string h = "Digest realm=\"" + s.realm + "\"";
    if (!s.qop.empty()) h += ", qop=\"" + s.qop + "\"";
    h += ", nonce=\"" + s.nonce + "\"";
    // An opaque that is set but empty is still sent, as opaque="".
    if (s.opaque) h += ", opaque=\"" + *s.opaque + "\"";
    return h;
}

// For example, Digest username="a,b", uri="/x" gives username a,b and uri /x: the comma inside the
// quotes does not split. If a name occurs twice, the last value wins.
std::map<std::string, std::string> parseAuthorization(const std::string& value) {
    std::map<std::string, std::string> items;
    if (value.rfind("Digest", 0) != 0) return items;
    std::string rest = value.substr(6);
    size_t i = 0;
    while (i < rest.size()) {
        // One item up to the next comma outside quotes.
        std::string item;
        bool quoted = false;
        for (; i < rest.size(); ++i) {
            if (rest[i] == '"') quoted = !quoted;
            if (rest[i] == ',' && !quoted) break;
            item += rest[i];
        }
        // Steps over the comma, so the loop moves on even when the item is empty.
        ++i;
        item = trim(item);
        // The first equals sign splits, so a value such as "YQ==" keeps its own.
        const auto eq = item.find('=');
        if (item.empty() || eq == std::string::npos) continue;
        std::string v = trim(item.substr(eq + 1));
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        items[trim(item.substr(0, eq))] = v;
    }
    return items;
}

bool digestMatches(const DigestScript& s, const std::string& value, const std::string& user,
                   const std::string& password, const std::string& method, const std::string& target) {
    auto items = parseAuthorization(value);
    if (items.empty()) return false;
    // A field the client left out reads as an empty string here and fails against any non-empty
    // expected value.
    if (items["username"] != user || items["realm"] != s.realm || items["nonce"] != s.nonce) return false;
    if (items["uri"] != target) return false;
    // With an opaque in the script the client must echo it exactly; without one it must send none
    // or an empty one.
    if (s.opaque ? items["opaque"] != *s.opaque : !items["opaque"].empty()) return false;
    const std::string ha1 = md5Hex(user + ":" + s.realm + ":" + password);
    const std::string ha2 = md5Hex(method + ":" + items["uri"]);
    std::string expected;
    const std::string qop = items["qop"];
    // Without qop the hash covers only ha1, nonce and ha2; with it, nc, cnonce and qop go in
    // between, as the client sent them.
    if (qop.empty()) {
        expected = md5Hex(ha1 + ":" + s.nonce + ":" + ha2);
    } else {
        // Only "auth" is served, and only when offered.
        if (qop != "auth" || s.qop.find("auth") == std::string::npos) return false;
        expected = md5Hex(ha1 + ":" + s.nonce + ":" + items["nc"] + ":" + items["cnonce"] + ":" + qop + ":" + ha2);
    }
    return items["response"] == expected;
}

}  // namespace fake_onvif
