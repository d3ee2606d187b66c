// Listener addresses: "<scheme>://<host>:<port>", the host a name, an IPv4
// address or a bracketed IPv6 address. Parsed as an absolute URI (or an
// absolute path, which names no host).
#include <cctype>
#include <string_view>

#include "baselib/common/format.h"
#include "micro/svc/config.h"

namespace pellwin::svc {

namespace {

bool hasControl(std::string_view s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

// The length of a leading "scheme:" (without the colon), 0 when there is none.
size_t schemeLength(std::string_view s) {
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return 0;
    for (size_t i = 1; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == ':') return i;
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return 0;
    }
    return 0;
}

int64_t portNumber(std::string_view p) {
    if (p.empty() || p.size() > 18) return 0;
    int64_t n = 0;
    for (char c : p) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace

std::string LisConf::String() const {
    std::string pems;
    for (const auto& p : ClientPems) pems += (pems.empty() ? "" : " ") + p;
    return Sprintf("{%s %d %s %s %d %v %v [%s]}", Uri, ReadTimeout, TlsCrt, TlsKey, ResId, LoopEnable, LoopShort, pems);
}

Result<LisConf::Urinfo> LisConf::GetUrinfo() const {
    const auto fail = [&](const std::string& why) {
        return Error::Format("url.ParseRequestURI(%s), %s", String(), Sprintf("parse \"%s\": %s", Uri, why));
    };
    if (hasControl(Uri)) return fail("net/url: invalid control character in URL");
    std::string_view rest(Uri);
    Urinfo out;
    if (!rest.empty() && rest[0] == '/') {
        if (rest.substr(0, 2) != "//") return out;  // an absolute path: no scheme, no host
    } else {
        const size_t n = schemeLength(rest);
        if (n == 0) return fail("invalid URI for request");
        for (size_t i = 0; i < n; ++i) out.scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(rest[i])));
        rest.remove_prefix(n + 1);
        if (rest.substr(0, 2) != "//") return out;  // opaque: no host
    }
    rest.remove_prefix(2);
    rest = rest.substr(0, rest.find_first_of("/?"));
    if (const size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    std::string_view port;
    if (!rest.empty() && rest[0] == '[') {
        const size_t close = rest.find(']');
        if (close == std::string_view::npos) return fail("missing ']' in host");
        out.host = std::string(rest.substr(1, close - 1));
        std::string_view after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return fail(Sprintf("invalid port \"%s\" after host", std::string(after)));
            port = after.substr(1);
        }
    } else {
        const size_t colon = rest.rfind(':');
        out.host = std::string(rest.substr(0, colon));
        if (colon != std::string_view::npos) port = rest.substr(colon + 1);
    }
    out.port = portNumber(port);
    return out;
}


}  // namespace pellwin::svc
