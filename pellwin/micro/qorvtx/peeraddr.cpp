#include "micro/qorvtx/peeraddr.h"

#include <algorithm>

#include "baselib/common/format.h"

namespace pellwin::qorvtx {

namespace {

// The decimal port text in the form the conversion's callers expect.
Result<int> portOf(const std::string& text) {
    const auto bad = [&](const char* why) { return Error::Format("strconv.Atoi: parsing \"%s\": %s", text, why); };
    if (text.empty()) return bad("invalid syntax");
    int64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return bad("invalid syntax");
        n = n * 10 + (c - '0');
        if (n > 0x7fffffff) return bad("value out of range");
    }
    return static_cast<int>(n);
}

Result<PeerAddr> withPort(PeerAddr out, const std::string& portText) {
    auto p = portOf(portText);
    if (!p) return Result<PeerAddr>(std::move(out), p.error());
    out.port = p.value();
    return out;
}

}  // namespace

Result<PeerAddr> SplitPeerAddr(const std::string& addr) {
    std::string s = addr;
    for (const char* prefix : {"ipv4:", "ipv6:"})
        if (s.rfind(prefix, 0) == 0) s.erase(0, 5);
    PeerAddr out;
    if (!s.empty() && s[0] == '[') {
        const size_t close = s.find(']');
        if (close == std::string::npos) {
            out.host = s.substr(1);
            return withPort(std::move(out), "");
        }
        out.host = s.substr(1, close - 1);
        const std::string rest = s.substr(close + 1);
        return withPort(std::move(out), rest.empty() || rest[0] != ':' ? rest : rest.substr(1));
    }
    const auto colons = std::count(s.begin(), s.end(), ':');
    if (colons == 1) {
        const size_t colon = s.find(':');
        out.host = s.substr(0, colon);
        return withPort(std::move(out), s.substr(colon + 1));
    }
    // No port at all, or a bare IPv6 address whose last group is no port.
    out.host = s;
    return withPort(std::move(out), colons == 0 ? s : "");
}

}  // namespace pellwin::qorvtx
