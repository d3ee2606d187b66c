#include "qerpc/listenerlimits.h"

#include "ostrel/settings.h"

namespace pellwin::qerpc {
namespace {

// A value of 0 or less in a deployment's file falls back to the default:
// no bound at all is never what a listener wants.
long long positive(const char* key, long long fallback) {
    long long v = ostrel::settings::integer(key);
    return v > 0 ? v : fallback;
}

}  // namespace

int32_t UDPMaxSessions() { return static_cast<int32_t>(positive("qerpc_udp_max_sessions", 2048)); }

int32_t TCPMaxConnections() { return static_cast<int32_t>(positive("qerpc_tcp_max_connections", 512)); }

std::chrono::milliseconds FirstRequestTimeout() {
    return std::chrono::milliseconds(positive("qerpc_first_request_timeout_ms", 5000));
}

}  // namespace pellwin::qerpc
