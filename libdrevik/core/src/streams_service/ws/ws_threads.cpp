// The three threads of the WebSocket transport: accept and receive, write,
// close sweep. Each wait watches at most WS_MAX_WATCHED sockets; the nodes
// of a wait are held by reference, so the tree's lock is not held while a
// socket is served or a callback runs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "streams_service/ws/ws_internal.h"
#include "streams_service/ws/ws_parser.h"
#include "system/platform_os.h"
#include "system/platform_system.h"
#include "utl_time.h"

namespace {

enum class Side { Read, Write };

struct Watch {
    Side side;
    tree_node* nodes[WS_MAX_WATCHED];
    pollfd fds[WS_MAX_WATCHED];
    int count;
};

int socketOf(tree_node* node) {
    if (ws_server_s* s = ws_server_of(node)) return s->fd;
    ws_conn_view conn;
    return ws_conn_of(node, &conn) ? conn.fd : -1;
}

bool wantsWrite(tree_node* node) {
    ws_conn_view conn;
    if (!ws_conn_of(node, &conn)) return false;
    if (node->type == WS_NODE_CLIENT && conn.state->load() == WS_STATE_CONNECTING) return true;
    return !ws_buffer_is_empty(conn.buffer);
}

// ws_socket_select_fdset: the nodes of one wait, each with a reference.
int ws_socket_select_fdset(tree_node* node, void* arg) {
    Watch* w = static_cast<Watch*>(arg);
    if (w->count >= WS_MAX_WATCHED) return 0;
    if (!node->data || node->errtype.load() != 0 || node->type == TREE_NODE_ROOT) return 0;
    const int fd = socketOf(node);
    if (fd < 0) return 0;
    if (w->side == Side::Write && !wantsWrite(node)) return 0;
    tree_node_ref(node);
    w->nodes[w->count] = node;
    w->fds[w->count].fd = fd;
    w->fds[w->count].events = w->side == Side::Read ? POLLIN : POLLOUT;
    w->fds[w->count].revents = 0;
    ++w->count;
    return 0;
}

void collect(ws_service_s* svc, Watch* w) {
    w->count = 0;
    tree_find(svc->root, ws_socket_select_fdset, w);
}

void release(Watch* w) {
    for (int i = 0; i < w->count; ++i) tree_node_unref(w->nodes[i]);
    w->count = 0;
}

// ws_socket_accept: a new kind-3 son of the listening service.
void ws_socket_accept(tree_node* service, int listenfd) {
    sockaddr_in addr{};
    socklen_t addrlen = sizeof addr;
    const int fd = accept4(listenfd, reinterpret_cast<sockaddr*>(&addr), &addrlen, SOCK_CLOEXEC);
    if (fd < 0) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "accept failed\n");
        return;
    }
    const int rc = ws_socket_set_recv_send_buf_noblock(fd);
    if (rc != 0) {
        sys_closesocket(fd);
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "ws_socket_set_recv_send_buf_noblock err = %d\n", rc);
        return;
    }
    wsframe_wrap_s* reader = wsframe_wrap_create(ssystem_get_realconnect_mem_size(), ws_client_deal_onewsframe);
    if (!reader) {
        sys_closesocket(fd);
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "wsframe_wrap_create err\n");
        return;
    }
    ws_buffer_s* buffer = ws_buffer_create();
    if (!buffer) {
        wsframe_wrap_destroy(reader);
        sys_closesocket(fd);
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "ws_buffer_create err\n");
        return;
    }
    void* mem = tree_alloc(sizeof(ws_peer_s));
    ws_peer_s* rec = mem ? new (mem) ws_peer_s : nullptr;
    if (rec) {
        rec->fd = fd;
        rec->ip = addr.sin_addr.s_addr;
        rec->port = ntohs(addr.sin_port);
        rec->state.store(WS_STATE_HANDSHAKE);
        rec->usrdata.store(0);
        rec->reader = reader;
        rec->buffer = buffer;
        rec->close_notified.store(0);
    }
    uint32_t id = 0;
    if (!rec || !tree_add_son_owned(service, rec, WS_NODE_PEER, &id, 0)) {
        ws_buffer_destroy(buffer);
        wsframe_wrap_destroy(reader);
        sys_closesocket(fd);
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "tree_add_son err\n");
        return;
    }
    wsframe_wrap_set_usrdata(reader, id);
    char text[20];
    sys_ip_to_str(addr.sin_addr.s_addr, text, sizeof text);
    SSYSTEM_LOG(SSYSTEM_LOG_INFO, "connect in client_sock %d %s:%d\n", fd, text, ntohs(addr.sin_port));
}

// Frames of an open connection. A stream the reader cannot go on with (a
// frame or a joined message over the budget, no memory for one, fragments
// out of order) has nothing to resynchronise on: the connection is closed.
void readFrames(tree_node* node, wsframe_wrap_s* reader, char* data, int len) {
    if (len < 1) return;
    const int rc = wsframe_wrap_in_stream_real(reader, reinterpret_cast<uint8_t*>(data), len);
    if (rc == WSFRAME_OVER_MAX || rc == WSFRAME_NO_MEMORY || rc == WSFRAME_BAD_FRAGMENT)
        tree_node_close(node, WS_CLOSE_LOST);
}

int handshake(tree_node* node, const ws_conn_view& conn, char* data, int len) {
    int headlen = 0;
    int rc;
    char response[WPPARSER_HANDSHAKE_BUF_LEN];
    int resplen = 0;
    if (node->type == WS_NODE_PEER)
        rc = wpparser_checkhandshake_request(data, len, response, &resplen, &headlen);
    else
        rc = wpparser_client_checkhandshake_response(data, len, &headlen);
    if (rc != 0) {
        char shown[WS_LOG_DATA_MAX * 4 + 1];
        ws_log_text(data, len, shown, sizeof shown);
        SSYSTEM_LOG(SSYSTEM_LOG_INFO, "wpparser_client_checkhandshake_response onclose ret = %d pdatabuf= %s\n", rc,
                    shown);
        tree_node_close(node, WS_CLOSE_LOST);
        return rc;
    }
    // The response is queued before the open is reported, so nothing the
    // service sends from its onopen can come first.
    if (node->type == WS_NODE_PEER) ws_buffer_indata_raw(conn.buffer, response, resplen);
    conn.state->store(WS_STATE_OPEN);
    ws_notify_openclose(node, true);
    readFrames(node, conn.reader, data + headlen, len - headlen);
    return 0;
}

// ws_socket_recvdata
int ws_socket_recvdata(tree_node* node, char* buf) {
    ws_conn_view conn{};
    conn.fd = -1;
    if (!ws_conn_of(node, &conn) || conn.fd < 0) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "ws_socket_recvdata  err sockethandle = %d\n", conn.fd);
        return -1;
    }
    const ssize_t n = recv(conn.fd, buf, WS_RECV_BUFFER_SIZE, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
    if (n <= 0) {
        SSYSTEM_LOG(SSYSTEM_LOG_INFO, "ws_socket_recvdata recvdatalen = %d err = %d\n", static_cast<int>(n),
                    n < 0 ? errno : 0);
        tree_node_close(node, WS_CLOSE_LOST);
        return -1;
    }
    const int len = static_cast<int>(n);
    switch (conn.state->load()) {
    case WS_STATE_HANDSHAKE:
        return handshake(node, conn, buf, len);
    case WS_STATE_OPEN:
        readFrames(node, conn.reader, buf, len);
        return 0;
    default:
        return -1;
    }
}

void dealRead(tree_node* node, char* buf) {
    if (node->errtype.load() != 0) return;
    if (ws_server_s* s = ws_server_of(node)) {
        ws_socket_accept(node, s->fd);
        return;
    }
    ws_socket_recvdata(node, buf);
}

// ws_check_sendframe / ws_realsendframe: as much of the queue as the socket takes.
void sendQueued(tree_node* node, const ws_conn_view& conn) {
    for (;;) {
        uint32_t len = 0;
        const char* p = ws_buffer_get_senddata(conn.buffer, &len);
        if (!p || len == 0) return;
        const ssize_t n = send(conn.fd, p, len, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            const int err = errno;
            SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "send err = %d\n", static_cast<int>(n));
            SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "send  errno = %d\n", err);
            tree_node_close(node, WS_CLOSE_LOST);
            return;
        }
        if (n == 0) return;
        ws_buffer_send_done(conn.buffer, static_cast<int>(n));
    }
}

// ws_socket_check_write
void ws_socket_check_write(tree_node* node) {
    if (node->errtype.load() != 0) return;
    ws_conn_view conn{};
    conn.fd = -1;
    if (!ws_conn_of(node, &conn) || conn.fd < 0) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "ws_socket_check_write  err sockethandle = %d\n", conn.fd);
        return;
    }
    if (conn.state->load() == WS_STATE_CONNECTING) {
        int err = 0;
        socklen_t len = sizeof err;
        if (getsockopt(conn.fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
        if (err != 0) {
            tree_node_close(node, WS_CLOSE_LOST);
            SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "connect  errno = %d\n", err);
            return;
        }
        // The request was queued when the connection was made.
        conn.state->store(WS_STATE_HANDSHAKE);
        SSYSTEM_LOG(SSYSTEM_LOG_INFO, "connect remote nodeid %d\n", static_cast<int>(node->nodeid));
    }
    sendQueued(node, conn);
}

void waitAndServe(ws_service_s* svc, Watch* w, int waitms, char* buf) {
    collect(svc, w);
    if (w->count == 0) {
        utl_msleep(waitms);
        return;
    }
    const int ready = poll(w->fds, static_cast<nfds_t>(w->count), waitms);
    for (int i = 0; ready > 0 && i < w->count; ++i) {
        if (w->fds[i].revents == 0) continue;
        if (w->side == Side::Read) {
            dealRead(w->nodes[i], buf);
        } else if (w->nodes[i]->type != WS_NODE_SERVER) {
            ws_socket_check_write(w->nodes[i]);
        }
    }
    release(w);
}

// Before the release of a node: a connection the peer or the network ended
// (reason 2) is reported once; one the streams service closed is not.
void ws_socket_checksocket_prev_close(tree_node* node) {
    SSYSTEM_LOG(SSYSTEM_LOG_INFO, "ws_socket_checksocket_prev_close errtype = %d nodeid = %d type = %d\n",
                node->errtype.load(), static_cast<int>(node->nodeid), node->type);
    if (node->errtype.load() != WS_CLOSE_LOST) return;
    std::atomic<uint8_t>* notified = nullptr;
    if (ws_client_s* c = ws_client_of(node)) notified = &c->close_notified;
    else if (ws_peer_s* p = ws_peer_of(node)) notified = &p->close_notified;
    if (notified && notified->exchange(1) != 0) return;
    ws_notify_openclose(node, false);
}

void ws_real_closesocket(tree_node* node) {
    if (!node->data) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "ws_real_closesocket err\n");
        return;
    }
    if (ws_server_s* s = ws_server_of(node)) {
        sys_closesocket(s->fd);
        return;
    }
    ws_conn_view conn;
    if (ws_conn_of(node, &conn)) {
        sys_closesocket(conn.fd);
        wsframe_wrap_destroy(conn.reader);
        ws_buffer_destroy(conn.buffer);
    }
}

}  // namespace

void* accept_recv_thread(void* arg) {
    ws_service_s* svc = static_cast<ws_service_s*>(arg);
    SSYSTEM_LOG(SSYSTEM_LOG_INFO, "ws_accept_recv_thread in\n");
    char* buf = static_cast<char*>(ssystem_malloc(WS_RECV_BUFFER_SIZE));
    Watch* w = static_cast<Watch*>(ssystem_malloc(sizeof(Watch)));
    if (!svc || !buf || !w) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "accept_recv_thread err\n");
        ssystem_free(buf);
        ssystem_free(w);
        return nullptr;
    }
    w->side = Side::Read;
    w->count = 0;
    while (svc->stop.load() == 0) waitAndServe(svc, w, WS_READ_WAIT_MS, buf);
    ssystem_free(w);
    ssystem_free(buf);
    SSYSTEM_LOG(SSYSTEM_LOG_INFO, "ws_accept_recv_thread exit\n");
    return nullptr;
}

void* ws_write_thread(void* arg) {
    ws_service_s* svc = static_cast<ws_service_s*>(arg);
    SSYSTEM_LOG(SSYSTEM_LOG_INFO, "ws_write_thread in\n");
    Watch* w = static_cast<Watch*>(ssystem_malloc(sizeof(Watch)));
    if (!svc || !w) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "ws_write_thread err\n");
        ssystem_free(w);
        return nullptr;
    }
    w->side = Side::Write;
    w->count = 0;
    while (svc->stop.load() == 0) waitAndServe(svc, w, WS_WRITE_WAIT_MS, nullptr);
    ssystem_free(w);
    SSYSTEM_LOG(SSYSTEM_LOG_INFO, "ws_write_thread exit\n");
    return nullptr;
}

void* ws_socket_checkclose_thread(void* arg) {
    ws_service_s* svc = static_cast<ws_service_s*>(arg);
    if (!svc) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "ws_socket_check_thread err\n");
        return nullptr;
    }
    SSYSTEM_LOG(SSYSTEM_LOG_INFO, "ws_socket_checkclose_thread in\n");
    while (svc->closestop.load() == 0) {
        if (svc->stop.load() == 0)
            tree_node_check_delete(svc->root, ws_socket_checksocket_prev_close, ws_real_closesocket);
        utl_msleep(WS_CLOSE_SWEEP_MS);
    }
    SSYSTEM_LOG(SSYSTEM_LOG_INFO, "ws_socket_checkclose_thread a exit\n");
    tree_node_close(svc->root, WS_CLOSE_LOCAL);
    tree_node_check_delete(svc->root, ws_socket_checksocket_prev_close, ws_real_closesocket);
    SSYSTEM_LOG(SSYSTEM_LOG_INFO, "ws_socket_checkclose_thread b exit\n");
    return nullptr;
}
