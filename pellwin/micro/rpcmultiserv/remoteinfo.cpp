#include "micro/rpcmultiserv/remoteinfo.h"

#include <grpcpp/server_context.h>

namespace pellwin::rpcmultiserv {

Result<PeerAddr> QerpcRemoteInfo(const std::string& remote) { return qorvtx::SplitPeerAddr(remote); }

Result<PeerAddr> HTTPRemoteInfo(const std::string& remote) { return qorvtx::SplitPeerAddr(remote); }

Result<PeerAddr> GrpcPeerInfo(const std::string& peer) {
    if (peer.empty()) return Error("[getRemoteInfo] peer.Addr is nil");
    // Only the IP forms name a host; a Unix socket path or an unknown scheme
    // would otherwise pass for one.
    if (peer.rfind("ipv4:", 0) != 0 && peer.rfind("ipv6:", 0) != 0)
        return Result<PeerAddr>(PeerAddr{}, Error::Format("[getRemoteInfo] peer %s is no IP address", peer));
    return qorvtx::SplitPeerAddr(peer);
}

Result<PeerAddr> GrpcRemoteInfo(const grpc::ServerContext* call) {
    if (!call) return Error("[getRemoteInfo] invoke FromContext() failed");
    return GrpcPeerInfo(call->peer());
}

}  // namespace pellwin::rpcmultiserv
