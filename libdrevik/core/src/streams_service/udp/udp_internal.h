#pragma once
// Shared by the source files of the UDP transport.
#include <netinet/in.h>

#include <cstdint>

#include "streams_service/udp/udpservice.h"

// The running transport, or null.
udp_service_s* udp_service_current(void);

// The record of a node of the given kind, or null.
udp_client_s* udp_client_of(tree_node* node);
udp_server_s* udp_server_of(tree_node* node);
udp_peer_s* udp_peer_of(tree_node* node);

// The KCP stream of a client or peer node, or null.
streams_kcp_s* udp_stream_of(tree_node* node);

// A KCP stream whose datagrams leave through udp_sendto_bynode for `nodeid`.
streams_kcp_s* udp_service_create_streams_kcp(uint32_t nodeid, uint16_t conv);

// Sockets: non-blocking, both buffers 262,144 bytes. -1 when the socket
// cannot be made, -2 when a buffer size is refused (the socket is closed).
int udp_socket_connectserver(void);
// Bound to any address and `port`: the socket, or UDP_SOCKET_*.
int udp_socket_openserver(uint16_t port);
void udp_socket_close(int fd);
// One datagram to ip:port (network / host order); false when it did not leave.
bool udp_socket_sendto(int fd, const char* data, uint32_t len, uint32_t ip, uint16_t port);

// Nodes collected in a walk, each holding a reference until released.
struct udp_node_batch {
    tree_node** nodes;
    uint32_t count;
    uint32_t capacity;
};
typedef bool (*udp_batch_filter)(tree_node* node);
// Empties the batch and refills it from the whole tree.
void udp_batch_collect(udp_node_batch* batch, tree_node* root, udp_batch_filter filter);
// Gives every reference back and empties the batch.
void udp_batch_release(udp_node_batch* batch);
void udp_batch_free(udp_node_batch* batch);

// Thread bodies.
void* udp_recvdata_thread(void* arg);
void* streamkcp_recv_thread(void* arg);
void* streamkcp_send_thread(void* arg);
void* udp_service_checkclose_thread(void* arg);

// Wakes the KCP receive thread.
void udp_wake_kcp(udp_service_s* svc);
