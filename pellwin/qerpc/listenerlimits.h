// The bounds of the qerpc listeners under floods, from the agent's settings.
#pragma once

#include <chrono>
#include <cstdint>

namespace pellwin::qerpc {

// Most UDP sessions one datagram listener keeps (qerpc_udp_max_sessions).
int32_t UDPMaxSessions();
// Most open connections of one TCP listener (qerpc_tcp_max_connections).
int32_t TCPMaxConnections();
// How long a new TCP connection may take to send its first whole request
// (qerpc_first_request_timeout_ms).
std::chrono::milliseconds FirstRequestTimeout();

}  // namespace pellwin::qerpc
