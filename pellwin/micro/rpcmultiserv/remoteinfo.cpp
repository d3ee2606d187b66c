#include "micro/rpcmultiserv/remoteinfo.h"

#include <grpcpp/server_context.h>

namespace pellwin::rpcmultiserv {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Newer gRPC releases write the address part as a URI ("ipv6:%5B::1%5D:9000").
std::string percentDecoded(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

Result<PeerAddr> QerpcRemoteInfo(const std::string& remote) { return qorvtx::SplitPeerAddr(remote); }

Result<PeerAddr> HTTPRemoteInfo(const std::string& remote) { return qorvtx::SplitPeerAddr(remote); }

Result<PeerAddr> GrpcPeerInfo(const std::string& peer) {
    if (peer.empty()) return Error("[getRemoteInfo] peer.Addr is nil");
    // Only the IP forms name a host; a Unix socket path or an unknown scheme
    // would otherwise pass for one.
    if (peer.rfind("ipv4:", 0) != 0 && peer.rfind("ipv6:", 0) != 0)
        return Result<PeerAddr>(PeerAddr{}, Error::Format("[getRemoteInfo] peer %s is no IP address", peer));
    return qorvtx::SplitPeerAddr(percentDecoded(peer));
}

Result<PeerAddr> GrpcRemoteInfo(const grpc::ServerContext* call) {
    if (!call) return Error("[getRemoteInfo] invoke FromContext() failed");
    return GrpcPeerInfo(call->peer());
}

}  // namespace pellwin::rpcmultiserv
