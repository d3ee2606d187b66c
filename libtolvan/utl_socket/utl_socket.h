#pragma once
// Socket helpers: each logs its own failure and returns a code. Addresses
// given as numbers are IPv4 in network order; ports are in network order
// where marked, else in host order.
#include <cstdint>

namespace tolvan {

constexpr int UTL_INVALID_SOCKET = -1;

// True for a dotted IPv4 text of four numbers that the system accepts;
// 255.255.255.255 is refused.
bool utl_socket_check_ipv4(const char* ip);

int utl_socket_create(int family, int type, int protocol);
void utl_socket_close(int sock);
// addr and port in network order; 0 = any.
int utl_socket_bind_v2(int sock, uint32_t addr, uint16_t port_net);
// mode 1 = non-blocking.
int utl_socket_set_block(int sock, int mode);
int utl_socket_set_broadcast(int sock, int on);
int utl_socket_set_multicast_loop(int sock, int on);
int utl_socket_add_membership_v2(int sock, uint32_t group, uint32_t iface_addr);
int utl_socket_drop_membership_v2(int sock, uint32_t group);
int utl_socket_set_send_buf_size(int sock, int bytes);
int utl_socket_set_recv_buf_size(int sock, int bytes);
// The socket's own port in host order, or -1.
int utl_socket_get_local_port(int sock);
// Connects a non-blocking socket to ip:port (host order) within timeout_ms.
int utl_socket_connect(int sock, const char* ip, int port, int timeout_ms);
// Sends all `len` bytes within timeout_ms; the bytes sent, or -1.
int utl_socket_send_timeout(int sock, const void* data, int len, int timeout_ms);
// Receives exactly `len` bytes within timeout_ms; the bytes received (fewer
// on time-out), or -1 on error or when the peer closed.
int utl_socket_recv_timeout(int sock, void* buf, int len, int timeout_ms);
// Discards pending input.
void utl_socket_clear_recv_buf(int sock);

}  // namespace tolvan
