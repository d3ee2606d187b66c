#pragma once
// WebSocket transport of the streams service (types 1 and 11): connections
// over TCP with RFC 6455 framing. Its own node tree holds client connections
// (kind 2), listening services (kind 1) and the peers they accept (kind 3,
// sons of their service). Three threads: accept/receive, write, close sweep.
#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "streams_service/ss_wrap.h"
#include "streams_service/ws/ws_buffer.h"
#include "streams_service/ws/wsframe_wrap.h"
#include "system/famtree.h"

enum { WS_NODE_SERVER = 1, WS_NODE_CLIENT = 2, WS_NODE_PEER = 3 };

enum {
    WS_SOCKET_BUFFER_SIZE = 262144,
    WS_RECV_BUFFER_SIZE = 65536,
    WS_MAX_WATCHED = 64,
    WS_READ_WAIT_MS = 20,
    WS_WRITE_WAIT_MS = 10,
    WS_CLOSE_SWEEP_MS = 40,
    WS_LISTEN_BACKLOG = 5,
    WS_LOG_DATA_MAX = 256,  // bytes of a peer's text shown in a log line
};

// States of a client connection (0 to 2) and of an accepted peer (1, 2).
enum { WS_STATE_CONNECTING = 0, WS_STATE_HANDSHAKE = 1, WS_STATE_OPEN = 2 };

// Socket values of a listener whose set-up failed.
enum {
    WS_SOCKET_NONE = -1,
    WS_SOCKET_REUSE_REFUSED = -2,
    WS_SOCKET_BIND_FAILED = -3,
    WS_SOCKET_LISTEN_FAILED = -4,
};

// Close reasons of this tree: 1 closed by the streams service, 2 lost.
enum { WS_CLOSE_LOCAL = 1, WS_CLOSE_LOST = 2 };

// Client connection (kind 2).
struct ws_client_s {
    ss_wrap_callbacks_s callbacks;
    int fd;
    std::atomic<uint32_t> state;
    std::atomic<uint64_t> usrdata;
    wsframe_wrap_s* reader;
    ws_buffer_s* buffer;
    std::atomic<uint8_t> close_notified;
};

// Listening service (kind 1).
struct ws_server_s {
    ss_wrap_callbacks_s callbacks;
    int fd;
    std::atomic<uint64_t> usrdata;
};

// Accepted connection (kind 3).
struct ws_peer_s {
    int fd;
    uint32_t ip;  // network byte order
    uint16_t port;  // host order
    std::atomic<uint32_t> state;
    std::atomic<uint64_t> usrdata;  // 0 until bound
    wsframe_wrap_s* reader;
    ws_buffer_s* buffer;
    std::atomic<uint8_t> close_notified;
};

struct ws_service_s {
    std::atomic<uint8_t> stop;
    std::atomic<uint8_t> closestop;
    pthread_t accept_recv_thread;
    pthread_t write_thread;
    pthread_t close_thread;
    tree_node* root;
};

// Fills the WebSocket table of the dispatch.
void ws_socket_setops(ss_wrap_ops_s* ops);

// 0 for an accepted peer; -1 no such node; -2 any other kind.
int ws_get_addr(uint32_t nodeid, uint32_t* ip, uint16_t* port);
// The send buffer's counters of an accepted peer. 0; -1 no such node; -2
// any other kind.
int ws_get_framecounts(uint32_t nodeid, av_channel_framecount_s* entries, uint32_t capacity, uint32_t* count,
                       uint8_t period);
// 0 (kinds 2 and 3 fill the values); -1 no such node; -2 closing.
int ws_get_debuginfo(uint32_t nodeid, uint32_t* streambufflen, uint32_t* waitsnddatalen, uint8_t* oldflag);
// 1 queued or nothing to do; 2 the send buffer did not take the frame; -1
// no such node; -2 closing.
int ws_sendframe(uint32_t nodeid, uint8_t channel, uint8_t streamtype, uint8_t framekind, const char* const* parts,
                 const uint32_t* lens, uint32_t opcode);
int ws_set_usrdata(uint32_t nodeid, uint64_t usrdata);
// Marks the node and its subtree closed (reason 1). 0; -1 no such node.
int ws_close(uint32_t nodeid);
// 0; -1 already started; -2 no memory; -3 no tree; -4, -5, -6 a thread did
// not start (the threads already running are stopped first).
int ws_socket_init(void);
// server 0: params is an ss_param_s (connect), else an ss_service_param_s.
// The new node's id, or 0.
uint32_t ws_socket_create(int server, const void* params, const ss_wrap_callbacks_s* callbacks);
int ws_socket_destroy(uint32_t nodeid);
int ws_socket_exit(void);

// The node with one reference, or null.
tree_node* ws_socket_find_node(uint32_t nodeid);

// The frame callback of every reader: delivers text and binary frames,
// closes on a close frame, drops the rest. 0; -1 no such node; -2 closing.
int ws_client_deal_onewsframe(wsframe_wrap_s* reader, uint64_t nodeid, uint8_t* payload, uint32_t len,
                              uint32_t opcode);

// At most WS_LOG_DATA_MAX bytes of `data` as printable text (others as
// \xNN) into `out`, always terminated. The length written.
int ws_log_text(const char* data, int len, char* out, int size);
