#include "micro/qorvtx/reqsrc.h"

#include <algorithm>

namespace pellwin::qorvtx {

std::string ReqSrcName(ReqSrc s) {
    switch (s) {
    case ReqSrc::Public: return "public";
    case ReqSrc::Http: return "http";
    case ReqSrc::Qerpc: return "qerpc";
    case ReqSrc::Grpc: return "grpc";
    case ReqSrc::Mq: return "mq";
    }
    return "unknown";
}

std::string PeerHost(const std::string& addr) {
    std::string s = addr;
    for (const char* prefix : {"ipv4:", "ipv6:"})
        if (s.rfind(prefix, 0) == 0) s.erase(0, 5);
    if (!s.empty() && s[0] == '[') {
        const size_t close = s.find(']');
        return close == std::string::npos ? s.substr(1) : s.substr(1, close - 1);
    }
    if (std::count(s.begin(), s.end(), ':') == 1) return s.substr(0, s.find(':'));
    return s;
}

}  // namespace pellwin::qorvtx
