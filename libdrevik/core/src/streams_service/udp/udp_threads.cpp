// The four threads of the UDP transport and the datagram dispatch.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstring>
#include <new>

#include "streams_service/udp/udp_internal.h"
#include "system/platform_os.h"
#include "system/platform_system.h"
#include "utl_thread.h"
#include "utl_time.h"

namespace {

struct BatchArgs {
    udp_node_batch* batch;
    udp_batch_filter filter;
};

bool grow(udp_node_batch* batch) {
    uint32_t capacity = batch->capacity == 0 ? 64 : batch->capacity * 2;
    auto* nodes = static_cast<tree_node**>(tree_alloc(sizeof(tree_node*) * capacity));
    if (nodes == nullptr) return false;
    if (batch->count > 0) std::memcpy(nodes, batch->nodes, sizeof(tree_node*) * batch->count);
    tree_free(batch->nodes);
    batch->nodes = nodes;
    batch->capacity = capacity;
    return true;
}

int batch_match(tree_node* node, void* arg) {
    auto* args = static_cast<BatchArgs*>(arg);
    if (!args->filter(node)) return 0;
    if (args->batch->count == args->batch->capacity && !grow(args->batch)) return 0;
    tree_node_ref(node);
    args->batch->nodes[args->batch->count++] = node;
    return 0;
}

bool open_with_record(const tree_node* node) { return node->data != nullptr && node->errtype.load() == 0; }

bool is_socket_owner(tree_node* node) {
    if (!open_with_record(node)) return false;
    if (udp_client_s* c = udp_client_of(node)) return c->fd >= 0;
    if (udp_server_s* s = udp_server_of(node)) return s->fd >= 0;
    return false;
}

bool is_endpoint(tree_node* node) {
    return open_with_record(node) && (node->type == UDP_NODE_CLIENT || node->type == UDP_NODE_PEER);
}

bool has_stream(tree_node* node) { return open_with_record(node) && udp_stream_of(node) != nullptr; }

int socket_of(tree_node* node) {
    if (udp_client_s* c = udp_client_of(node)) return c->fd;
    if (udp_server_s* s = udp_server_of(node)) return s->fd;
    return -1;
}

struct PeerKey {
    uint32_t ip;
    uint16_t port;
};

int match_peer(tree_node* node, void* arg) {
    const auto* key = static_cast<const PeerKey*>(arg);
    const udp_peer_s* peer = udp_peer_of(node);
    return peer != nullptr && peer->ip == key->ip && peer->port == key->port ? 1 : 0;
}

void deliver(tree_node* node, const char* body, uint32_t len) {
    if (udp_client_s* c = udp_client_of(node)) {
        if (c->callbacks.onmessage != nullptr)
            c->callbacks.onmessage(0, node->nodeid, c->usrdata.load(), 0, const_cast<char*>(body), len, 2);
    } else if (udp_peer_s* p = udp_peer_of(node)) {
        udp_server_s* server = udp_server_of(node->parent);
        if (server != nullptr && server->callbacks.onmessage != nullptr)
            server->callbacks.onmessage(server->usrdata.load(), node->nodeid, p->usrdata.load(), 0,
                                        const_cast<char*>(body), len, 2);
    }
}

// Frames the KCP stream of a client or peer has completed.
void stream_kcp_deal_frames(tree_node* node, streams_kcp_s* kcp) {
    while (node->errtype.load() == 0) {
        uint32_t len = 0;
        char* body = streams_kcp_get_frame(kcp, &len);
        if (body == nullptr) break;
        deliver(node, body, len);
        streams_kcp_pop_frame(kcp);
    }
}

void stream_kcp_recv_node(tree_node* node) {
    if (udp_client_s* c = udp_client_of(node)) {
        // A client reports itself open from here, whatever its version.
        if (__atomic_load_n(&c->opened, __ATOMIC_ACQUIRE) == 0) {
            __atomic_store_n(&c->opened, 1, __ATOMIC_RELEASE);
            if (c->callbacks.onopen != nullptr) c->callbacks.onopen(0, node->nodeid, c->usrdata.load());
        }
    }
    if (streams_kcp_s* kcp = udp_stream_of(node)) stream_kcp_deal_frames(node, kcp);
}

// A listener's datagram from a source it has not seen: a new peer with its
// own stream. Null when the peer cannot be made.
tree_node* add_peer(tree_node* service, uint32_t ip, uint16_t port) {
    void* mem = tree_alloc(sizeof(udp_peer_s));
    if (mem == nullptr) return nullptr;
    auto* rec = new (mem) udp_peer_s;
    rec->ip = ip;
    rec->port = port;
    rec->kcp.store(nullptr);
    rec->usrdata.store(0);
    uint32_t id = 0;
    tree_node* peer = tree_add_son_owned(service, rec, UDP_NODE_PEER, &id, 0);
    if (peer == nullptr) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "tree_add_son err\n");
        return nullptr;
    }
    streams_kcp_s* kcp = udp_service_create_streams_kcp(id, 0);
    if (kcp == nullptr) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "udp_service_create_streams_kcp err\n");
        tree_node_close(peer, 1);
        return nullptr;
    }
    rec->kcp.store(kcp);
    tree_node_ref(peer);
    return peer;
}

int deal_datagram(tree_node* node, char* data, uint32_t len, uint32_t ip, uint16_t port) {
    if (node == nullptr || !is_socket_owner(node) || len < 1) return 0;
    if (udp_client_s* c = udp_client_of(node)) {
        if (ip != c->ip || port != c->port) return 0;  // only the camera speaks on this socket
        if (streams_kcp_s* kcp = c->kcp.load()) {
            streams_kcp_input(kcp, data, len);
            return 1;
        }
        if (c->callbacks.onmessage != nullptr) c->callbacks.onmessage(0, node->nodeid, c->usrdata.load(), 0, data, len, 2);
        return 0;
    }
    udp_server_s* server = udp_server_of(node);
    PeerKey key{ip, port};
    tree_node* peer = tree_find_below(node, match_peer, &key);
    if (peer != nullptr) {
        int fed = 0;
        streams_kcp_s* kcp = peer->errtype.load() == 0 ? udp_peer_of(peer)->kcp.load() : nullptr;
        if (kcp != nullptr) {
            streams_kcp_input(kcp, data, len);
            fed = 1;
        }
        tree_node_unref(peer);
        return fed;
    }
    peer = add_peer(node, ip, port);
    if (peer == nullptr) return 0;
    udp_peer_s* rec = udp_peer_of(peer);
    if (server->callbacks.onopen != nullptr)
        server->callbacks.onopen(server->usrdata.load(), peer->nodeid, rec->usrdata.load());
    streams_kcp_input(rec->kcp.load(), data, len);
    tree_node_unref(peer);
    return 1;
}

// Reads one datagram from a socket poll reported; 1 when KCP got data.
int receive_one(tree_node* node, int fd, char* buffer) {
    if (node->errtype.load() != 0 || socket_of(node) != fd) return 0;
    sockaddr_in from{};
    socklen_t fromlen = sizeof from;
    ssize_t n = recvfrom(fd, buffer, UDP_RECV_BUFFER_SIZE, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromlen);
    if (n < 1) return 0;
    buffer[n] = 0;
    return deal_datagram(node, buffer, static_cast<uint32_t>(n), from.sin_addr.s_addr, ntohs(from.sin_port));
}

}  // namespace

void udp_batch_collect(udp_node_batch* batch, tree_node* root, udp_batch_filter filter) {
    udp_batch_release(batch);
    BatchArgs args{batch, filter};
    tree_find(root, batch_match, &args);
}

void udp_batch_release(udp_node_batch* batch) {
    for (uint32_t i = 0; i < batch->count; ++i) tree_node_unref(batch->nodes[i]);
    batch->count = 0;
}

void udp_batch_free(udp_node_batch* batch) {
    udp_batch_release(batch);
    tree_free(batch->nodes);
    batch->nodes = nullptr;
    batch->capacity = 0;
}

int udp_recvdata_dealdata(uint32_t nodeid, char* data, uint32_t len, uint32_t ip, uint16_t port) {
    tree_node* root = udp_service_get_root();
    if (root == nullptr) return 0;
    tree_node* node = tree_find_node_byid(root, nodeid);
    int fed = deal_datagram(node, data, len, ip, port);
    tree_node_unref(node);
    return fed;
}

void* udp_recvdata_thread(void* arg) {
    auto* svc = static_cast<udp_service_s*>(arg);
    SSYSTEM_LOG(SSYSTEM_LOG_INFO, "udp_recvdata_thread in\n");
    // One byte beyond the largest datagram for the terminator.
    auto* buffer = static_cast<char*>(ssystem_malloc(UDP_RECV_BUFFER_SIZE + 1));
    udp_node_batch batch{};
    pollfd fds[UDP_MAX_WATCHED];
    while (buffer != nullptr && svc->stop.load() == 0) {
        udp_batch_collect(&batch, svc->root, is_socket_owner);
        // poll in place of select: socket numbers above FD_SETSIZE work too.
        // The first 256 sockets of the walk are watched.
        nfds_t n = 0;
        for (uint32_t i = 0; i < batch.count && n < UDP_MAX_WATCHED; ++i) {
            fds[n].fd = socket_of(batch.nodes[i]);
            fds[n].events = POLLIN;
            fds[n].revents = 0;
            ++n;
        }
        if (n == 0) {
            udp_batch_release(&batch);
            utl_msleep(UDP_RECV_WAIT_MS);
            continue;
        }
        int ready = poll(fds, n, UDP_RECV_WAIT_MS);
        int fed = 0;
        if (ready > 0)
            for (nfds_t i = 0; i < n; ++i)
                if ((fds[i].revents & (POLLIN | POLLERR)) != 0) fed |= receive_one(batch.nodes[i], fds[i].fd, buffer);
        udp_batch_release(&batch);
        if (fed != 0) udp_wake_kcp(svc);
    }
    udp_batch_free(&batch);
    ssystem_free(buffer);
    SSYSTEM_LOG(SSYSTEM_LOG_INFO, "udp_recvdata_thread exit\n");
    return nullptr;
}

void* streamkcp_recv_thread(void* arg) {
    auto* svc = static_cast<udp_service_s*>(arg);
    SSYSTEM_LOG(SSYSTEM_LOG_INFO, "streamkcp_recv_thread in\n");
    udp_node_batch batch{};
    while (svc->stop.load() == 0) {
        utl_mutex_lock(&svc->mutex);
        if (svc->kcp_pending == 0) utl_cond_timedwait(&svc->cond, &svc->mutex, UDP_KCP_RECV_WAIT_MS);
        svc->kcp_pending = 0;
        utl_mutex_unlock(&svc->mutex);
        udp_batch_collect(&batch, svc->root, is_endpoint);
        for (uint32_t i = 0; i < batch.count; ++i) stream_kcp_recv_node(batch.nodes[i]);
        udp_batch_release(&batch);
    }
    udp_batch_free(&batch);
    SSYSTEM_LOG(SSYSTEM_LOG_INFO, "streamkcp_recv_thread exit\n");
    return nullptr;
}

void* streamkcp_send_thread(void* arg) {
    auto* svc = static_cast<udp_service_s*>(arg);
    SSYSTEM_LOG(SSYSTEM_LOG_INFO, "streamkcp_send_thread in\n");
    udp_node_batch batch{};
    while (svc->stop.load() == 0) {
        udp_batch_collect(&batch, svc->root, has_stream);
        for (uint32_t i = 0; i < batch.count; ++i) streams_kcp_update(udp_stream_of(batch.nodes[i]));
        udp_batch_release(&batch);
        utl_msleep(UDP_KCP_CLOCK_MS);
    }
    udp_batch_free(&batch);
    SSYSTEM_LOG(SSYSTEM_LOG_INFO, "streamkcp_send_thread exit\n");
    return nullptr;
}

namespace {

// Before the release: pending acknowledgements and segments leave first.
void udp_checksocket_prev_close(tree_node* node) {
    SSYSTEM_LOG(SSYSTEM_LOG_INFO, "udp_checksocket_prev_close nodeid = %d\n", static_cast<int>(node->nodeid));
    if (streams_kcp_s* kcp = udp_stream_of(node)) streams_kcp_flush(kcp);
}

void udp_service_real_closesocket(tree_node* node) {
    SSYSTEM_LOG(SSYSTEM_LOG_INFO, "udp_service_real_closesocket nodeid = %d\n", static_cast<int>(node->nodeid));
    if (udp_server_s* s = udp_server_of(node)) {
        udp_socket_close(s->fd);
    } else if (udp_client_s* c = udp_client_of(node)) {
        streams_kcp_destroy(c->kcp.exchange(nullptr));
        udp_socket_close(c->fd);
    } else if (udp_peer_s* p = udp_peer_of(node)) {
        streams_kcp_destroy(p->kcp.exchange(nullptr));
    }
}

}  // namespace

void* udp_service_checkclose_thread(void* arg) {
    auto* svc = static_cast<udp_service_s*>(arg);
    SSYSTEM_LOG(SSYSTEM_LOG_INFO, "udp_service_checkclose_thread in\n");
    while (svc->closestop.load() == 0) {
        if (svc->stop.load() == 0)
            tree_node_check_delete(svc->root, udp_checksocket_prev_close, udp_service_real_closesocket);
        utl_msleep(UDP_CLOSE_SWEEP_MS);
    }
    SSYSTEM_LOG(SSYSTEM_LOG_INFO, "udp_service_checkclose_thread a exit\n");
    tree_node_close(svc->root, 1);
    tree_node_check_delete(svc->root, udp_checksocket_prev_close, udp_service_real_closesocket);
    SSYSTEM_LOG(SSYSTEM_LOG_INFO, "udp_service_checkclose_thread c exit\n");
    return nullptr;
}
