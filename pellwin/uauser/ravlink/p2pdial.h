// The P2P way to a camera: from one local UDP socket, step one to the
// device's P2P server, the server's step three, hole requests to the
// device until one comes back from it, then KCP mode and the session start
// on the same socket. The close tells the device and reports the link to
// the session's P2P service server.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/common/common.pb.h"
#include "base/glbs/GetConnServersByUser.pb.h"
#include "baselib/common/result.h"
#include "qerpc/p2prudp.h"

namespace pellwin::uauser {

struct P2PDialRequest {
    std::string uid, pass, did;
    GetConnServersByUser::Conninfo info;
    ::common::Natinfo nat;  // the agent's own record
    int64_t stepThreeMs = 5500;
    int bufSize = 524280;
};

struct P2PLink {
    qerpc::P2PRudpPtr rudp;
    qerpc::UDPCliConnPtr conn;  // to the camera, in KCP mode
    std::string sessionKey;
    int64_t startMs = 0;
};

// The failure code (the server's or the device's, else 1) in `failCode`.
Result<P2PLink> DialP2P(const P2PDialRequest& req, uint64_t& failCode);

// The device hears the close as one packet; then the link is closed (its
// result returned) and its figures go to `reportAddr` ("ip:port" of the P2P
// service server; empty: no report).
Status CloseP2P(P2PLink& link, const std::string& uid, const std::string& pass, const std::string& did,
              const std::string& reportAddr);

}  // namespace pellwin::uauser
