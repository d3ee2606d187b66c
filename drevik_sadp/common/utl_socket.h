#pragma once
// Socket helpers of the search library. Each logs its own failure under
// "Socket" ("invalid socket %d" for a missing socket, "socket %d %s:
// error=%d" with the failed step and errno) and returns -1 on failure, 0 on
// success unless said otherwise. Addresses and ports given as numbers are in
// network order.
#include <cstddef>
#include <cstdint>

enum { UTL_INVALID_SOCKET = -1 };

// True for longer than 6 characters, four dot-separated decimal numbers, and
// accepted by the system's conversion (255.255.255.255 is refused, as it is
// the conversion's error value).
bool utl_socket_check_ipv4(const char* ip);

// The socket, or UTL_INVALID_SOCKET ("create socket failed").
int utl_socket_create(int family, int type, int protocol);
void utl_socket_close(int sock);

// Binds to `ip` (any address when null) and port 0, so the system picks the port.
int utl_socket_bind(int sock, const char* ip);
// Ties the socket to one adapter, so it sends and receives there only; on
// Linux this is what lets a socket bound to any address hear the broadcasts
// of one adapter.
int utl_socket_bind_device(int sock, const char* iface);
int utl_socket_set_reuse(int sock);
// Switches the socket to non-blocking mode.
int utl_socket_set_block(int sock);
int utl_socket_set_broadcast(int sock);
int utl_socket_set_send_buf_size(int sock, int bytes);
int utl_socket_set_recv_buf_size(int sock, int bytes);

// One datagram to addr:port; the bytes sent, or -1 ("invalid dst port %d" for
// port 0, "sendto failed" when fewer bytes than asked went out).
int utl_socket_sendto(int sock, uint32_t addr, uint16_t port, const void* data, size_t len);
