// The multicast listener of qeudp: a UDPServer on a port of every local
// address that has joined a group.
#pragma once

#include "qerpc/qeudp/server.h"

namespace pellwin::qeudp {

constexpr const char* kDefaultMulticastGroup = "228.18.6.22";

// The interface address groups are joined on; empty (the default) leaves
// the choice to the system. A setting of the agent's configuration.
void SetMulticastInterface(const std::string& ip);
std::string MulticastInterface();

// Listens on the port (all local addresses, address reuse) and joins the
// group ("228.18.6.22" when empty); otherwise as NewUDPServer. The server's
// port reads 0.
Result<UDPServerPtr> NewMulticastServer(const std::string& group, int port, int32_t maxConn);

}  // namespace pellwin::qeudp
