// Splitting a peer address into host and port, for every front end: plain
// "host:port", bracketed IPv6 "[::1]:9000" and gRPC's "ipv4:"/"ipv6:" forms.
#pragma once

#include <string>

#include "baselib/common/result.h"

namespace pellwin::qorvtx {

struct PeerAddr {
    std::string host;
    int port = 0;
};

// The host and port of `addr`. Without a usable port the host still comes
// back (a bare IPv6 address whole) with port 0, together with the port's
// conversion error.
Result<PeerAddr> SplitPeerAddr(const std::string& addr);

}  // namespace pellwin::qorvtx
