#pragma once
// UDP transport of the streams service (types 3 and 13). Its own node tree
// holds client connections to cameras (kind 2), listening services (kind 1)
// and the peers that reach a listener (kind 3, sons of their service). Per
// endpoint datagrams pass through as they are or run through a KCP stream.
// Four threads: datagram receive, KCP frame delivery, KCP clock, close sweep.
#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "streams_service/ss_wrap.h"
#include "streams_service/streamkcp/stream_kcp.h"
#include "system/famtree.h"

enum { UDP_NODE_SERVER = 1, UDP_NODE_CLIENT = 2, UDP_NODE_PEER = 3 };

enum {
    UDP_SOCKET_BUFFER_SIZE = 262144,
    UDP_RECV_BUFFER_SIZE = 65536,
    UDP_MAX_WATCHED = 256,
    UDP_RECV_WAIT_MS = 20,
    UDP_KCP_RECV_WAIT_MS = 20,
    UDP_KCP_CLOCK_MS = 20,
    UDP_CLOSE_SWEEP_MS = 40,
};

// Socket values of a listener whose set-up failed.
enum { UDP_SOCKET_NONE = -1, UDP_SOCKET_BUF_REFUSED = -2, UDP_SOCKET_BIND_FAILED = -3 };

// Record of a client connection (kind 2).
struct udp_client_s {
    ss_wrap_callbacks_s callbacks;
    int fd;
    uint32_t ip;  // camera, network byte order
    uint16_t port;  // camera, host order
    uint8_t opened;  // atomic: 2 being made, 0 onopen due, 1 onopen has run
    std::atomic<streams_kcp_s*> kcp;
    std::atomic<uint64_t> usrdata;
};

// Record of a listening service (kind 1).
struct udp_server_s {
    ss_wrap_callbacks_s callbacks;
    int fd;  // or UDP_SOCKET_*
    std::atomic<uint64_t> usrdata;
};

// Record of a peer of a listener (kind 3); the socket is its service's.
struct udp_peer_s {
    uint32_t ip;
    uint16_t port;
    std::atomic<streams_kcp_s*> kcp;
    std::atomic<uint64_t> usrdata;  // 0 until bound
};

struct udp_service_s {
    std::atomic<uint8_t> stop;
    std::atomic<uint8_t> closestop;
    pthread_t recv_thread;
    pthread_t kcprecv_thread;
    pthread_t kcpclock_thread;
    pthread_t close_thread;
    pthread_mutex_t mutex;  // with cond: wakes the KCP receive thread
    pthread_cond_t cond;
    uint8_t kcp_pending;  // under mutex: a datagram went into KCP since the last wake
    tree_node* root;
};

void udp_service_setops(ss_wrap_ops_s* ops);

int udp_service_get_addr(uint32_t nodeid, uint32_t* ip, uint16_t* port);
int udp_service_get_framecounts(uint32_t nodeid, av_channel_framecount_s* entries, uint32_t capacity,
                                uint32_t* count, uint8_t period);
int udp_service_get_debuginfo(uint32_t nodeid, uint32_t* streambufflen, uint32_t* waitsnddatalen, uint8_t* oldflag);
// 1 sent (or a media frame dropped); -1 no such node; -2 closing; -3 a
// control frame (kind 6) that did not leave; a KCP stream's own refusal.
int udp_service_senddata(uint32_t nodeid, uint8_t channel, uint8_t streamtype, uint8_t framekind,
                         const char* const* parts, const uint32_t* lens, uint32_t opcode);
int udp_service_bind_usrdata(uint32_t nodeid, uint64_t usrdata);
int udp_service_set_security_ssession(uint32_t nodeid, const uint16_t* sessionid);
int udp_service_close(uint32_t nodeid);
int udp_service_init(void);
uint32_t udp_service_create(int server, const void* params, const ss_wrap_callbacks_s* callbacks);
int udp_service_destroy(uint32_t nodeid);
int udp_service_exit(void);

// Output of every KCP stream of this transport; the context is the node id.
int udp_sendto_bynode(uint32_t nodeid, const char* data, uint32_t len);

// One datagram that arrived on the socket of node `nodeid` (kind 1 or 2) from
// ip:port (network / host order). The receive thread's dispatch; data must
// have one writable byte past len. 1 when it went into a KCP stream.
int udp_recvdata_dealdata(uint32_t nodeid, char* data, uint32_t len, uint32_t ip, uint16_t port);

// The transport's tree (tests and fuzzing), or null when not started.
tree_node* udp_service_get_root(void);
