// The WebSocket transport's table of operations, its connections and the
// delivery of their frames.
#include "streams_service/ws/ws.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "streams_service/ss_param.h"
#include "streams_service/ws/ws_internal.h"
#include "streams_service/ws/ws_parser.h"
#include "system/platform_os.h"
#include "system/platform_system.h"
#include "utl_thread.h"

namespace {

std::atomic<ws_service_s*> g_service{nullptr};

// The node of an id, held for the length of one operation.
class NodeRef : public tree_node_ref {
public:
    explicit NodeRef(uint32_t nodeid) : tree_node_ref(ws_socket_find_node(nodeid)) {}
};

ss_wrap_callbacks_s callbacksOrNone(const ss_wrap_callbacks_s* callbacks) {
    ss_wrap_callbacks_s copy{};
    if (callbacks) copy = *callbacks;
    return copy;
}

// Reader and buffer of a new connection, or false with neither.
bool makeReaderAndBuffer(wsframe_wrap_s** reader, ws_buffer_s** buffer) {
    // A peer's length never asks for more than a connection's budget.
    *reader = wsframe_wrap_create(ssystem_get_realconnect_mem_size(), ws_client_deal_onewsframe);
    if (!*reader) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "wsframe_wrap_create err\n");
        return false;
    }
    *buffer = ws_buffer_create();
    if (!*buffer) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "ws_buffer_create err\n");
        wsframe_wrap_destroy(*reader);
        *reader = nullptr;
        return false;
    }
    return true;
}

uint32_t createClient(ws_service_s* svc, const ss_param_s* param, const ss_wrap_callbacks_s* callbacks) {
    bool connected = false;
    const int fd = ws_socket_connectserver(param->ip, param->port, &connected);
    if (fd < 0) return 0;
    wsframe_wrap_s* reader = nullptr;
    ws_buffer_s* buffer = nullptr;
    if (!makeReaderAndBuffer(&reader, &buffer)) {
        sys_closesocket(fd);
        return 0;
    }
    // The request goes first in the buffer, so no frame a caller queues while
    // the connect is under way can pass it; the write thread sends it once
    // the socket is connected.
    if (ws_send_handshake(buffer) != 0) {
        ws_buffer_destroy(buffer);
        wsframe_wrap_destroy(reader);
        sys_closesocket(fd);
        return 0;
    }

    void* mem = tree_alloc(sizeof(ws_client_s));
    if (!mem) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "tree_add_son err\n");
        ws_buffer_destroy(buffer);
        wsframe_wrap_destroy(reader);
        sys_closesocket(fd);
        return 0;
    }
    ws_client_s* rec = new (mem) ws_client_s;
    rec->callbacks = callbacksOrNone(callbacks);
    rec->fd = fd;
    rec->state.store(connected ? WS_STATE_HANDSHAKE : WS_STATE_CONNECTING);
    rec->usrdata.store(param->usrdata);
    rec->reader = reader;
    rec->buffer = buffer;
    rec->close_notified.store(0);
    uint32_t id = 0;
    if (!tree_add_son_owned(svc->root, rec, WS_NODE_CLIENT, &id, 0)) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "tree_add_son err\n");
        ws_buffer_destroy(buffer);
        wsframe_wrap_destroy(reader);
        sys_closesocket(fd);
        return 0;
    }
    wsframe_wrap_set_usrdata(reader, id);
    return id;
}

uint32_t createServer(ws_service_s* svc, const ss_service_param_s* param, const ss_wrap_callbacks_s* callbacks) {
    const int fd = ws_socket_openserver(param->port);
    if (fd < 0) return 0;
    void* mem = tree_alloc(sizeof(ws_server_s));
    if (!mem) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "tree_add_son err\n");
        sys_closesocket(fd);
        return 0;
    }
    ws_server_s* rec = new (mem) ws_server_s;
    rec->callbacks = callbacksOrNone(callbacks);
    rec->fd = fd;
    rec->usrdata.store(param->usrdata);
    uint32_t id = 0;
    if (!tree_add_son_owned(svc->root, rec, WS_NODE_SERVER, &id, 0)) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "tree_add_son err\n");
        sys_closesocket(fd);
        return 0;
    }
    return id;
}

void stopThreads(ws_service_s* svc, bool recv, bool write) {
    svc->stop.store(1);
    if (recv) utl_thread_join(svc->accept_recv_thread);
    if (write) utl_thread_join(svc->write_thread);
}

}  // namespace

ws_service_s* ws_service_current(void) { return g_service.load(); }

ws_client_s* ws_client_of(tree_node* node) {
    return node && node->type == WS_NODE_CLIENT ? static_cast<ws_client_s*>(node->data) : nullptr;
}

ws_server_s* ws_server_of(tree_node* node) {
    return node && node->type == WS_NODE_SERVER ? static_cast<ws_server_s*>(node->data) : nullptr;
}

ws_peer_s* ws_peer_of(tree_node* node) {
    return node && node->type == WS_NODE_PEER ? static_cast<ws_peer_s*>(node->data) : nullptr;
}

bool ws_conn_of(tree_node* node, ws_conn_view* out) {
    if (ws_client_s* c = ws_client_of(node)) {
        *out = {c->fd, &c->state, c->reader, c->buffer};
        return true;
    }
    if (ws_peer_s* p = ws_peer_of(node)) {
        *out = {p->fd, &p->state, p->reader, p->buffer};
        return true;
    }
    return false;
}

tree_node* ws_socket_find_node(uint32_t nodeid) {
    ws_service_s* svc = g_service.load();
    if (!svc || nodeid == 0) return nullptr;
    return tree_find_node_byid(svc->root, nodeid);
}

void ws_notify_openclose(tree_node* node, bool open) {
    const ss_wrap_callbacks_s* callbacks = nullptr;
    uint64_t context = 0;
    uint64_t usrdata = 0;
    if (ws_client_s* c = ws_client_of(node)) {
        callbacks = &c->callbacks;
        usrdata = c->usrdata.load();
    } else if (ws_server_s* s = ws_server_of(node)) {
        callbacks = &s->callbacks;
        usrdata = s->usrdata.load();
    } else if (ws_peer_s* p = ws_peer_of(node)) {
        ws_server_s* service = ws_server_of(node->parent);
        if (!service) return;
        callbacks = &service->callbacks;
        context = service->usrdata.load();
        usrdata = p->usrdata.load();
    }
    if (!callbacks) return;
    if (open && callbacks->onopen) callbacks->onopen(context, node->nodeid, usrdata);
    if (!open && callbacks->onclose) callbacks->onclose(context, node->nodeid, usrdata);
}

int ws_send_handshake(ws_buffer_s* buffer) {
    char request[WPPARSER_HANDSHAKE_BUF_LEN];
    wpparser_client_handshake_request(request);
    return ws_buffer_indata_raw(buffer, request, static_cast<int>(std::strlen(request)));
}

int ws_client_deal_onewsframe(wsframe_wrap_s*, uint64_t nodeid, uint8_t* payload, uint32_t len, uint32_t opcode) {
    NodeRef ref(static_cast<uint32_t>(nodeid));
    tree_node* node = ref.get();
    if (!node) return -1;
    if (ref.closing()) return -2;
    if (opcode == 8) {
        SSYSTEM_LOG(SSYSTEM_LOG_INFO, "frameType onclose\n");
        tree_node_close(node, WS_CLOSE_LOST);
        return 0;
    }
    if (opcode != 1 && opcode != 2) {
        SSYSTEM_LOG(SSYSTEM_LOG_WARN, "ws_client_deal_onewsframe frameType = %d datalen = %d\n",
                    static_cast<int>(opcode), static_cast<int>(len));
        return 0;
    }
    char* data = reinterpret_cast<char*>(payload);
    if (ws_client_s* c = ws_client_of(node)) {
        if (c->callbacks.onmessage) c->callbacks.onmessage(0, node->nodeid, c->usrdata.load(), 0, data, len, opcode);
    } else if (ws_peer_s* p = ws_peer_of(node)) {
        ws_server_s* service = ws_server_of(node->parent);
        if (service && service->callbacks.onmessage)
            service->callbacks.onmessage(service->usrdata.load(), node->nodeid, p->usrdata.load(), 0, data, len,
                                         opcode);
    }
    return 0;
}

int ws_get_addr(uint32_t nodeid, uint32_t* ip, uint16_t* port) {
    NodeRef ref(nodeid);
    if (!ref.get()) return -1;
    ws_peer_s* p = ws_peer_of(ref.get());
    if (!p) return -2;
    if (ip) *ip = p->ip;
    if (port) *port = p->port;
    return 0;
}

int ws_get_framecounts(uint32_t nodeid, av_channel_framecount_s* entries, uint32_t capacity, uint32_t* count,
                       uint8_t period) {
    NodeRef ref(nodeid);
    if (!ref.get()) return -1;
    ws_peer_s* p = ws_peer_of(ref.get());
    if (!p) return -2;
    const int cap = capacity > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(capacity);
    ws_buffer_get_framecounts(p->buffer, entries, cap, count, period);
    return 0;
}

int ws_get_debuginfo(uint32_t nodeid, uint32_t* streambufflen, uint32_t* waitsnddatalen, uint8_t* oldflag) {
    NodeRef ref(nodeid);
    if (!ref.get()) return -1;
    if (ref.closing()) return -2;
    ws_conn_view conn;
    if (ws_conn_of(ref.get(), &conn)) ws_buffer_get_debuginfo(conn.buffer, streambufflen, waitsnddatalen, oldflag);
    return 0;
}

int ws_sendframe(uint32_t nodeid, uint8_t channel, uint8_t streamtype, uint8_t framekind, const char* const* parts,
                 const uint32_t* lens, uint32_t opcode) {
    NodeRef ref(nodeid);
    if (!ref.get()) return -1;
    if (ref.closing()) return -2;
    ws_conn_view conn;
    if (!ws_conn_of(ref.get(), &conn)) return 1;
    const char* p[4] = {};
    uint32_t l[4] = {};
    for (int i = 0; parts && lens && i < 4; ++i) {
        p[i] = parts[i];
        l[i] = lens[i];
    }
    const int rc =
        ws_buffer_indata(conn.buffer, channel, streamtype, framekind, p[0], p[1], p[2], p[3], l[0], l[1], l[2], l[3],
                         opcode);
    if (rc != 0) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "ws_buffer_indata err ret = %d\n", rc);
        return 2;
    }
    return 1;
}

int ws_set_usrdata(uint32_t nodeid, uint64_t usrdata) {
    NodeRef ref(nodeid);
    if (ws_client_s* c = ws_client_of(ref.get())) c->usrdata.store(usrdata);
    else if (ws_server_s* s = ws_server_of(ref.get())) s->usrdata.store(usrdata);
    else if (ws_peer_s* p = ws_peer_of(ref.get())) p->usrdata.store(usrdata);
    return 0;
}

int ws_close(uint32_t nodeid) {
    NodeRef ref(nodeid);
    if (!ref.get()) return -1;
    tree_node_close(ref.get(), WS_CLOSE_LOCAL);
    return 0;
}

int ws_socket_destroy(uint32_t nodeid) { return ws_close(nodeid); }

int ws_socket_init(void) {
    if (g_service.load()) return -1;
    ws_service_s* svc = static_cast<ws_service_s*>(ssystem_malloc(sizeof(ws_service_s)));
    if (!svc) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "ssystem_malloc err\n");
        return -2;
    }
    std::memset(static_cast<void*>(svc), 0, sizeof *svc);
    new (svc) ws_service_s;
    svc->stop.store(0);
    svc->closestop.store(0);
    svc->root = tree_create();
    if (!svc->root) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "tree_create err\n");
        ssystem_free(svc);
        return -3;
    }
    int rc = 0;
    if (utl_thread_create(&svc->accept_recv_thread, accept_recv_thread, svc, 0) != 0) {
        rc = -4;
    } else if (utl_thread_create(&svc->write_thread, ws_write_thread, svc, 0) != 0) {
        stopThreads(svc, true, false);
        rc = -5;
    } else if (utl_thread_create(&svc->close_thread, ws_socket_checkclose_thread, svc, 0) != 0) {
        stopThreads(svc, true, true);
        rc = -6;
    }
    if (rc != 0) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "pthread_create err\n");
        tree_destroy(svc->root);
        ssystem_free(svc);
        return rc;
    }
    ws_service_s* none = nullptr;
    if (!g_service.compare_exchange_strong(none, svc)) {
        stopThreads(svc, true, true);
        svc->closestop.store(1);
        utl_thread_join(svc->close_thread);
        tree_destroy(svc->root);
        ssystem_free(svc);
        return -1;
    }
    return 0;
}

uint32_t ws_socket_create(int server, const void* params, const ss_wrap_callbacks_s* callbacks) {
    ws_service_s* svc = g_service.load();
    if (!svc || !params) return 0;
    if (server) return createServer(svc, static_cast<const ss_service_param_s*>(params), callbacks);
    return createClient(svc, static_cast<const ss_param_s*>(params), callbacks);
}

int ws_socket_exit(void) {
    ws_service_s* svc = g_service.exchange(nullptr);
    if (!svc) return 0;
    stopThreads(svc, true, true);
    svc->closestop.store(1);
    utl_thread_join(svc->close_thread);
    tree_destroy(svc->root);
    ssystem_free(svc);
    return 0;
}

void ws_socket_setops(ss_wrap_ops_s* ops) {
    if (!ops) return;
    ops->getpeeraddr = ws_get_addr;
    ops->getchannelinfo = ws_get_framecounts;
    ops->getbufferinfo = ws_get_debuginfo;
    ops->sendframe = ws_sendframe;
    ops->bind_usrdata = ws_set_usrdata;
    ops->set_security_ssession = nullptr;
    ops->close = ws_close;
    ops->init = ws_socket_init;
    ops->create = ws_socket_create;
    ops->destroy = ws_socket_destroy;
    ops->exit = ws_socket_exit;
}

int ws_log_text(const char* data, int len, char* out, int size) {
    if (!out || size < 1) return 0;
    int n = 0;
    const int shown = len < WS_LOG_DATA_MAX ? len : WS_LOG_DATA_MAX;
    for (int i = 0; data && i < shown; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        char piece[5];
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            piece[0] = static_cast<char>(c);
            piece[1] = '\0';
        } else if (c == '\r' || c == '\n' || c == '\\') {
            piece[0] = '\\';
            piece[1] = c == '\r' ? 'r' : c == '\n' ? 'n' : '\\';
            piece[2] = '\0';
        } else {
            std::snprintf(piece, sizeof piece, "\\x%02x", c);
        }
        const int plen = static_cast<int>(std::strlen(piece));
        if (n + plen >= size) break;
        std::memcpy(out + n, piece, plen);
        n += plen;
    }
    out[n] = '\0';
    return n;
}
