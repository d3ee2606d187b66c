// Whether a listener address stays on this machine: the rule that keeps
// plaintext gRPC and factory mode off the network.
#pragma once

#include <string>

namespace pellwin::rpcmultiserv {

// 127.0.0.0/8, ::1 (also as ::ffff:127.x.y.z) and "localhost"; an empty host
// (every interface) is not.
bool IsLoopbackHost(const std::string& host);

}  // namespace pellwin::rpcmultiserv
