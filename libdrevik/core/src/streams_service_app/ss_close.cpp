// Removing connections (the sweep's callbacks) and the connection limit.
#include <cstring>

#include "streams_service/ss_wrap.h"
#include "streams_service_app/ss_node.h"

namespace {

const char kLogout[] = "{\"operation\":\"logout\"}";

struct SubscriberKey {
    uint32_t connid;
};

int close_subscriber_of(tree_node* node, void* arg) {
    ss_subscriber_node_s* sub = ss_subscriber_of(node);
    if (sub != nullptr && sub->connid == static_cast<SubscriberKey*>(arg)->connid)
        tree_node_close(node, SS_ERR_LOCAL_CLOSE);
    return 0;
}

int count_service_connections(tree_node* node, void* arg) {
    if (node->type == SS_NODE_SERVICE) *static_cast<int*>(arg) += tree_node_get_sonnum(node);
    return 0;
}

std::atomic<uint8_t>* reported_flag(tree_node* node) {
    if (ss_client_node_s* c = ss_client_of(node)) return &c->close_reported;
    if (ss_serviceconn_node_s* s = ss_serviceconn_of(node)) return &s->close_reported;
    return nullptr;
}

}  // namespace

void sservice_check_prev_close(tree_node* node) {
    if (node == nullptr || node->data == nullptr || node->errtype.load() == 0) return;
    const uint8_t errtype = node->errtype.load();
    SSYSTEM_LOG(SSYSTEM_LOG_WARN, "sservice_check_prev_close nodeid = %d node->type = %d errtype = %d\n",
                static_cast<int>(node->nodeid), static_cast<int>(node->type), static_cast<int>(errtype));
    ss_conn_s view{};
    std::atomic<uint8_t>* reported = reported_flag(node);
    // The sweep tries again while someone holds the node; its reports go once.
    if (reported == nullptr || !ss_conn_of(node, &view) || reported->exchange(1) != 0) return;
    if (view.is_client || view.logged_in) {
        const ss_callbacks_s* cb = view.callbacks;
        if (cb->onclientclose != nullptr) cb->onclientclose(view.service_usrdata, node->nodeid, view.usrdata);
        if (cb->onstatus != nullptr)
            cb->onstatus(view.service_usrdata, node->nodeid, view.usrdata, sservice_close_status(errtype), view.role);
    }
    if (errtype == SS_ERR_LOCAL_CLOSE && view.logged_in) sservice_send_cmd_bynode(node, kLogout, sizeof kLogout);
    SubscriberKey key{node->nodeid};
    if (tree_node* root = sservice_root()) tree_find(root, close_subscriber_of, &key);
}

void realonclose_callback(tree_node* node) {
    if (node == nullptr) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "node null\n");
        return;
    }
    if (ss_service_node_s* s = ss_service_of(node)) {
        if (s->conn.load() != 0) ss_wrap_destroy(static_cast<uint32_t>(s->conn.load()), s->param.transport);
        return;
    }
    ss_conn_s view{};
    if (ss_conn_of(node, &view) && view.conn != 0) ss_wrap_close(view.conn, view.transport);
    if (ss_client_node_s* c = ss_client_of(node)) {
        ss_cipher_slot_destroy(&c->cipher);
        explicit_bzero(c->param.password, sizeof c->param.password);  // a connection that never logged in
    }
    if (ss_serviceconn_node_s* s = ss_serviceconn_of(node)) ss_cipher_slot_destroy(&s->cipher);
}

int check_service_over_maxconnectcounts(tree_node* service) {
    ss_service_node_s* s = ss_service_of(service);
    if (s == nullptr) return 0;
    const int n = tree_node_get_sonnum(service);
    SSYSTEM_LOG(SSYSTEM_LOG_INFO, "service connectcounts =%d max_connect_counts = %d\n", n,
                static_cast<int>(s->param.max_connect_counts));
    if (s->param.max_connect_counts != 0 && n > static_cast<int>(s->param.max_connect_counts)) return -1;
    const uint32_t m = ssystem_get_allmax_connect_counts();
    if (static_cast<int32_t>(m) < 1) return 0;
    int all = 0;
    if (tree_node* root = sservice_root()) tree_find(root, count_service_connections, &all);
    SSYSTEM_LOG(SSYSTEM_LOG_INFO, "allservice_connectcounts =%d allmax_connect_counts = %d\n", all,
                static_cast<int>(m));
    return all > static_cast<int>(m) ? -2 : 0;
}
