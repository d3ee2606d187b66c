#include "streams_service/udp/udpservice.h"

#include <cstring>
#include <new>

#include "streams_service/ss_param.h"
#include "streams_service/udp/udp_internal.h"
#include "system/platform_system.h"
#include "utl_thread.h"

namespace {

std::atomic<udp_service_s*> g_udp{nullptr};

// Opened-flag values of a client: not yet fully made, to announce, announced.
enum : uint8_t { UDP_OPEN_PENDING = 2, UDP_OPEN_DUE = 0, UDP_OPEN_DONE = 1 };

int output_to_node(void* context, const char* data, uint32_t len) {
    return udp_sendto_bynode(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(context)), data, len);
}

tree_node* find_node(uint32_t nodeid) {
    udp_service_s* svc = g_udp.load();
    if (svc == nullptr || nodeid == 0) return nullptr;
    return tree_find_node_byid(svc->root, nodeid);
}

// The node of an id, held for the length of one operation.
class NodeRef : public tree_node_ref {
public:
    explicit NodeRef(uint32_t nodeid) : tree_node_ref(find_node(nodeid)) {}
};

// Joins the buffers that have a pointer and a positive length into one
// datagram (sized total + 128 bytes, as the frame header room of the
// stream path) and sends it.
bool udp_senddata_merge(int fd, uint32_t ip, uint16_t port, const char* const* parts, const uint32_t* lens) {
    uint64_t total = 0;
    for (int i = 0; i < SS_WRAP_PARTS; ++i)
        if (parts[i] != nullptr && static_cast<int32_t>(lens[i]) > 0) total += lens[i];
    if (total > UINT32_MAX - 128) return false;
    auto* buf = static_cast<char*>(ssystem_malloc(static_cast<size_t>(total) + 128));
    if (buf == nullptr) return false;
    uint32_t at = 0;
    for (int i = 0; i < SS_WRAP_PARTS; ++i) {
        if (parts[i] == nullptr || static_cast<int32_t>(lens[i]) <= 0) continue;
        std::memcpy(buf + at, parts[i], lens[i]);
        at += lens[i];
    }
    bool sent = udp_socket_sendto(fd, buf, at, ip, port);
    ssystem_free(buf);
    return sent;
}

void stop_threads(udp_service_s* svc, int started) {
    svc->stop.store(1);
    if (started > 0) utl_thread_join(svc->recv_thread);
    if (started > 1) utl_thread_join(svc->kcprecv_thread);
    if (started > 2) utl_thread_join(svc->kcpclock_thread);
    svc->closestop.store(1);
    if (started > 3) utl_thread_join(svc->close_thread);
}

void free_service(udp_service_s* svc) {
    utl_cond_destroy(&svc->cond);
    utl_mutex_destroy(&svc->mutex);
    tree_destroy(svc->root);
    svc->~udp_service_s();
    tree_free(svc);
}

uint32_t create_client(const ss_param_s* p, const ss_wrap_callbacks_s* callbacks) {
    udp_service_s* svc = g_udp.load();
    int fd = udp_socket_connectserver();
    if (fd < 0) return 0;
    void* mem = tree_alloc(sizeof(udp_client_s));
    if (mem == nullptr) {
        udp_socket_close(fd);
        return 0;
    }
    auto* rec = new (mem) udp_client_s;
    rec->callbacks = *callbacks;
    rec->fd = fd;
    rec->ip = p->ip;
    rec->port = p->port;
    rec->opened = UDP_OPEN_PENDING;
    rec->kcp.store(nullptr);
    rec->usrdata.store(p->usrdata);
    uint32_t id = 0;
    tree_node* node = tree_add_son_owned(svc->root, rec, UDP_NODE_CLIENT, &id, 0);
    if (node == nullptr) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "tree_add_son err\n");
        udp_socket_close(fd);
        return 0;
    }
    if (p->version == 2) {
        streams_kcp_s* kcp = udp_service_create_streams_kcp(id, 0);
        if (kcp == nullptr) {
            SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "udp_service_create_streams_kcp err\n");
            tree_node_close(node, 1);  // the sweep closes the socket
            return 0;
        }
        rec->kcp.store(kcp);
    }
    // Only now may the KCP receive thread announce the connection: a version-2
    // login must not go out before its stream exists.
    __atomic_store_n(&rec->opened, UDP_OPEN_DUE, __ATOMIC_RELEASE);
    udp_wake_kcp(svc);
    return id;
}

uint32_t create_server(const ss_service_param_s* p, const ss_wrap_callbacks_s* callbacks) {
    udp_service_s* svc = g_udp.load();
    void* mem = tree_alloc(sizeof(udp_server_s));
    if (mem == nullptr) return 0;
    auto* rec = new (mem) udp_server_s;
    rec->callbacks = *callbacks;
    rec->fd = udp_socket_openserver(p->port);
    rec->usrdata.store(p->usrdata);
    uint32_t id = 0;
    tree_node* node = tree_add_son_owned(svc->root, rec, UDP_NODE_SERVER, &id, 0);
    if (node == nullptr) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "tree_add_son err\n");
        return 0;
    }
    if (rec->fd < 0) {
        tree_node_close(node, 1);
        return 0;
    }
    return id;
}

}  // namespace

udp_service_s* udp_service_current(void) { return g_udp.load(); }

tree_node* udp_service_get_root(void) {
    udp_service_s* svc = g_udp.load();
    return svc != nullptr ? svc->root : nullptr;
}

udp_client_s* udp_client_of(tree_node* node) {
    return node != nullptr && node->type == UDP_NODE_CLIENT ? static_cast<udp_client_s*>(node->data) : nullptr;
}

udp_server_s* udp_server_of(tree_node* node) {
    return node != nullptr && node->type == UDP_NODE_SERVER ? static_cast<udp_server_s*>(node->data) : nullptr;
}

udp_peer_s* udp_peer_of(tree_node* node) {
    return node != nullptr && node->type == UDP_NODE_PEER ? static_cast<udp_peer_s*>(node->data) : nullptr;
}

streams_kcp_s* udp_stream_of(tree_node* node) {
    if (udp_client_s* c = udp_client_of(node)) return c->kcp.load();
    if (udp_peer_s* p = udp_peer_of(node)) return p->kcp.load();
    return nullptr;
}

streams_kcp_s* udp_service_create_streams_kcp(uint32_t nodeid, uint16_t conv) {
    streams_kcp_s* kcp = streams_kcp_create(conv);
    if (kcp == nullptr) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "streams_kcp_create err\n");
        return nullptr;
    }
    streams_kcp_set_output(kcp, output_to_node, reinterpret_cast<void*>(static_cast<uintptr_t>(nodeid)));
    return kcp;
}

void udp_wake_kcp(udp_service_s* svc) {
    utl_mutex_lock(&svc->mutex);
    svc->kcp_pending = 1;
    utl_cond_signal(&svc->cond);
    utl_mutex_unlock(&svc->mutex);
}

void udp_service_setops(ss_wrap_ops_s* ops) {
    if (ops == nullptr) return;
    ops->getpeeraddr = udp_service_get_addr;
    ops->getchannelinfo = udp_service_get_framecounts;
    ops->getbufferinfo = udp_service_get_debuginfo;
    ops->sendframe = udp_service_senddata;
    ops->bind_usrdata = udp_service_bind_usrdata;
    ops->set_security_ssession = udp_service_set_security_ssession;
    ops->close = udp_service_close;
    ops->init = udp_service_init;
    ops->create = udp_service_create;
    ops->destroy = udp_service_destroy;
    ops->exit = udp_service_exit;
}

int udp_service_init(void) {
    if (g_udp.load() != nullptr) return -1;
    void* mem = tree_alloc(sizeof(udp_service_s));
    if (mem == nullptr) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "ssystem_malloc err\n");
        return -2;
    }
    auto* svc = new (mem) udp_service_s;
    svc->stop.store(0);
    svc->closestop.store(0);
    svc->kcp_pending = 0;
    svc->root = tree_create();
    if (svc->root == nullptr) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "tree_create err\n");
        svc->~udp_service_s();
        tree_free(svc);
        return -3;
    }
    utl_mutex_init(&svc->mutex);
    utl_cond_init(&svc->cond);
    g_udp.store(svc);

    struct Start {
        pthread_t* thread;
        utl_thread_routine routine;
        int failure;
    } const starts[] = {
        {&svc->recv_thread, udp_recvdata_thread, -4},
        {&svc->kcprecv_thread, streamkcp_recv_thread, -5},
        {&svc->kcpclock_thread, streamkcp_send_thread, -6},
        {&svc->close_thread, udp_service_checkclose_thread, -6},
    };
    int started = 0;
    for (const Start& s : starts) {
        if (utl_thread_create(s.thread, s.routine, svc, 0) != 0) {
            SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "pthread_create err\n");
            // Threads already running see the stop flags and are joined
            // before their record goes.
            stop_threads(svc, started);
            g_udp.store(nullptr);
            free_service(svc);
            return s.failure;
        }
        ++started;
    }
    return 0;
}

uint32_t udp_service_create(int server, const void* params, const ss_wrap_callbacks_s* callbacks) {
    if (g_udp.load() == nullptr || params == nullptr || callbacks == nullptr) return 0;
    if (server == 0) return create_client(static_cast<const ss_param_s*>(params), callbacks);
    return create_server(static_cast<const ss_service_param_s*>(params), callbacks);
}

int udp_service_exit(void) {
    udp_service_s* svc = g_udp.load();
    if (svc == nullptr) return 0;
    stop_threads(svc, 4);  // the close thread closes what is left on its way out
    g_udp.store(nullptr);
    free_service(svc);
    return 0;
}

int udp_service_close(uint32_t nodeid) {
    NodeRef ref(nodeid);
    if (ref.get() == nullptr) return -1;
    tree_node_close(ref.get(), 1);
    return 0;
}

int udp_service_destroy(uint32_t nodeid) { return udp_service_close(nodeid); }

int udp_service_bind_usrdata(uint32_t nodeid, uint64_t usrdata) {
    NodeRef ref(nodeid);
    if (udp_client_s* c = udp_client_of(ref.get())) c->usrdata.store(usrdata);
    if (udp_server_s* s = udp_server_of(ref.get())) s->usrdata.store(usrdata);
    if (udp_peer_s* p = udp_peer_of(ref.get())) p->usrdata.store(usrdata);
    return 0;
}

int udp_service_get_addr(uint32_t nodeid, uint32_t* ip, uint16_t* port) {
    NodeRef ref(nodeid);
    if (ref.get() == nullptr) return -1;
    if (udp_client_s* c = udp_client_of(ref.get())) {
        if (ip != nullptr) *ip = c->ip;
        if (port != nullptr) *port = c->port;
    } else if (udp_peer_s* p = udp_peer_of(ref.get())) {
        if (ip != nullptr) *ip = p->ip;
        if (port != nullptr) *port = p->port;
    }
    return 0;
}

int udp_service_get_framecounts(uint32_t nodeid, av_channel_framecount_s* entries, uint32_t capacity,
                                uint32_t* count, uint8_t period) {
    NodeRef ref(nodeid);
    if (ref.get() == nullptr) return -1;
    udp_peer_s* peer = udp_peer_of(ref.get());
    if (peer == nullptr) return -2;
    if (count != nullptr) *count = 0;
    if (streams_kcp_s* kcp = peer->kcp.load())
        streams_kcp_get_framecounts(kcp, entries, static_cast<int>(capacity > INT32_MAX ? INT32_MAX : capacity),
                                    count, period);
    return 0;
}

int udp_service_get_debuginfo(uint32_t nodeid, uint32_t* streambufflen, uint32_t* waitsnddatalen,
                              uint8_t* oldflag) {
    NodeRef ref(nodeid);
    if (ref.get() == nullptr) return -1;
    if (ref.closing()) return -2;
    if (streams_kcp_s* kcp = udp_stream_of(ref.get()))
        streams_kcp_get_sendinfo(kcp, streambufflen, waitsnddatalen, oldflag);
    return 0;
}

int udp_service_senddata(uint32_t nodeid, uint8_t channel, uint8_t streamtype, uint8_t framekind,
                         const char* const* parts, const uint32_t* lens, uint32_t /*opcode: UDP has none*/) {
    NodeRef ref(nodeid);
    tree_node* node = ref.get();
    if (node == nullptr) return -1;
    if (ref.closing()) return -2;
    if (streams_kcp_s* kcp = udp_stream_of(node))
        return kcp_sendkcpdata(kcp, channel, streamtype, framekind, parts[0], parts[1], parts[2], parts[3], lens[0],
                               lens[1], lens[2], lens[3]);
    bool sent = false;
    if (udp_client_s* c = udp_client_of(node)) {
        sent = udp_senddata_merge(c->fd, c->ip, c->port, parts, lens);
    } else if (udp_peer_s* p = udp_peer_of(node)) {
        udp_server_s* server = udp_server_of(node->parent);
        sent = server != nullptr && udp_senddata_merge(server->fd, p->ip, p->port, parts, lens);
    }
    // A control message that did not leave must not pass for sent: the
    // service closes the connection on it. Lost media frames count as sent.
    if (!sent && framekind == AV_FRAMEKIND_CONTROL) return -3;
    return 1;
}

int udp_sendto_bynode(uint32_t nodeid, const char* data, uint32_t len) {
    if (g_udp.load() == nullptr || nodeid == 0) return -1;
    NodeRef ref(nodeid);
    tree_node* node = ref.get();
    if (node == nullptr) return -1;
    if (udp_client_s* c = udp_client_of(node)) {
        udp_socket_sendto(c->fd, data, len, c->ip, c->port);
    } else if (udp_peer_s* p = udp_peer_of(node)) {
        udp_server_s* server = udp_server_of(node->parent);
        if (server == nullptr) return -2;
        udp_socket_sendto(server->fd, data, len, p->ip, p->port);
    }
    return 0;
}

int udp_service_set_security_ssession(uint32_t nodeid, const uint16_t* sessionid) {
    NodeRef ref(nodeid);
    tree_node* node = ref.get();
    if (node == nullptr || sessionid == nullptr) return 0;
    std::atomic<streams_kcp_s*>* slot = nullptr;
    if (udp_client_s* c = udp_client_of(node)) slot = &c->kcp;
    if (udp_peer_s* p = udp_peer_of(node)) slot = &p->kcp;
    if (slot == nullptr) return 0;
    // A repeated login answer keeps the stream it started: other threads may
    // be using it, and replacing it would lose or leak it.
    if (slot->load() != nullptr) return 0;
    streams_kcp_s* kcp = udp_service_create_streams_kcp(nodeid, *sessionid);
    if (kcp == nullptr) return -1;
    streams_kcp_s* none = nullptr;
    if (!slot->compare_exchange_strong(none, kcp)) streams_kcp_destroy(kcp);
    return 0;
}
