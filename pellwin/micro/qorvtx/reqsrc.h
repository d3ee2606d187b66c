// Where a request came from.
#pragma once

#include <string>

namespace pellwin::qorvtx {

enum class ReqSrc : int { Public = 0, Http = 1, Qerpc = 2, Grpc = 3, Mq = 99 };

// "public", "http", "qerpc", "grpc", "mq"; "unknown" for any other value.
std::string ReqSrcName(ReqSrc s);

// The host of a peer address: "10.0.0.5:50000" → "10.0.0.5", "[::1]:9000" and
// gRPC's "ipv6:[::1]:9000" → "::1", "ipv4:1.2.3.4:5" → "1.2.3.4"; a bare IPv6
// address stays whole.
std::string PeerHost(const std::string& addr);

}  // namespace pellwin::qorvtx
