#pragma once
// Shared by the source files of the WebSocket transport.
#include <cstdint>

#include "streams_service/ws/ws.h"

// The running transport, or null.
ws_service_s* ws_service_current(void);

// The record of a node of the given kind, or null.
ws_client_s* ws_client_of(tree_node* node);
ws_server_s* ws_server_of(tree_node* node);
ws_peer_s* ws_peer_of(tree_node* node);

// What kinds 2 and 3 have alike.
struct ws_conn_view {
    int fd;
    std::atomic<uint32_t>* state;
    wsframe_wrap_s* reader;
    ws_buffer_s* buffer;
};
bool ws_conn_of(tree_node* node, ws_conn_view* out);

// onopen (entry 0) or onclose (entry 3) of a node: kinds 1 and 2 with their
// own callbacks and context 0, an accepted peer with its service's callbacks
// and the service's user data as context.
void ws_notify_openclose(tree_node* node, bool open);

// Queues the client's handshake request. 0, or the buffer's refusal.
int ws_send_handshake(ws_buffer_s* buffer);

// Sockets. A client socket connecting to ip:port (network / host order),
// non-blocking with both buffers of WS_SOCKET_BUFFER_SIZE; *connected is
// set when the connect finished at once. -1 on failure (logged).
int ws_socket_connectserver(uint32_t ip, uint16_t port, bool* connected);
// A blocking listener on any address and `port`, or WS_SOCKET_* (logged).
int ws_socket_openserver(uint16_t port);
// Buffer sizes and non-blocking mode of an accepted or client socket:
// 0; -1 receive buffer refused; -2 send buffer refused; -3 non-blocking
// mode refused.
int ws_socket_set_recv_send_buf_noblock(int fd);

// Thread bodies; the argument is the ws_service_s.
void* accept_recv_thread(void* arg);
void* ws_write_thread(void* arg);
void* ws_socket_checkclose_thread(void* arg);
