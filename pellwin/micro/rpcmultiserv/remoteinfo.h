// Host and port of a front end's peer, for the command handlers.
#pragma once

#include <string>

#include "baselib/common/result.h"
#include "micro/qorvtx/peeraddr.h"

namespace grpc {
class ServerContext;
}

namespace pellwin::rpcmultiserv {

using qorvtx::PeerAddr;

// "host:port" of a qerpc connection or an HTTP request; IPv6 in brackets.
Result<PeerAddr> QerpcRemoteInfo(const std::string& remote);
Result<PeerAddr> HTTPRemoteInfo(const std::string& remote);

// The peer of a gRPC call ("ipv4:h:p", "ipv6:[h]:p"); no call: "[getRemoteInfo]
// invoke FromContext() failed"; a call without a peer address: "[getRemoteInfo]
// peer.Addr is nil".
Result<PeerAddr> GrpcRemoteInfo(const grpc::ServerContext* call);
// The same from the peer text the call reported; any other form ("unix:...")
// gives an empty host with the error.
Result<PeerAddr> GrpcPeerInfo(const std::string& peer);

}  // namespace pellwin::rpcmultiserv
