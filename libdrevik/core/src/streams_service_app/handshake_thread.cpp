// The thread that keeps connections alive or drops them, and the only place
// where closed connections are reported and freed.
#include "streams_service/ss_wrap.h"
#include "streams_service_app/ss_node.h"
#include "utl_thread.h"
#include "utl_time.h"

namespace {

const uint32_t kPassMs = 100;
const uint32_t kRollEvery = 10;  // passes: about once a second
const int kExitSweeps = 50;

// In 64 bits: a product of peer values must not wrap into a time-out that
// never comes.
bool heard_too_long_ago(uint64_t now, uint64_t last_heard, uint32_t interval, uint32_t count) {
    return ss_elapsed(now, last_heard, ss_heartbeat_limit_ms(interval, count));
}

void heartbeat_timeout(tree_node* node) {
    SSYSTEM_LOG(SSYSTEM_LOG_WARN, "handshake time out nodeid = %d\n", static_cast<int>(node->nodeid));
    tree_node_close(node, SS_ERR_LOST);
}

int close_top_level(tree_node* node, void* root) {
    if (node->parent == root) tree_node_close(node, SS_ERR_LOCAL_CLOSE);
    return 0;
}

}  // namespace

int sservice_handshake(tree_node* node, void* /*arg*/) {
    if (node->data == nullptr || node->errtype.load() != 0) return 0;
    const uint64_t now = ss_now_tick();
    if (ss_client_node_s* c = ss_client_of(node)) {
        const uint32_t interval = c->hb_interval.load();
        if (c->logged_in.load() != 0) {
            if (ss_elapsed(now, c->last_handshake_tick.load(), static_cast<uint64_t>(interval) * 1000u)) {
                sservice_send_text(node, kSsHandshakeText);
                c->last_handshake_tick.store(now);
            }
        } else {
            const uint32_t limit = c->param.logintimeout;
            // Runs from the connect call, not from the transport's onopen.
            if (limit >= 1 && ss_elapsed(now, c->create_tick, static_cast<uint64_t>(limit) * 1000u))
                tree_node_close(node, SS_ERR_LOGIN_TIMEOUT);
        }
        if (heard_too_long_ago(now, c->last_heard_tick.load(), interval, c->hb_count.load())) heartbeat_timeout(node);
    } else if (ss_serviceconn_node_s* s = ss_serviceconn_of(node)) {
        // A peer that never logs in must not hold its slot by answering
        // handshakes: it gets the service's login time-out.
        ss_context_s* ctx = sservice_context();
        if (s->logged_in.load() == 0 && ctx != nullptr &&
            ss_elapsed(now, s->create_tick, ctx->service_login_timeout_ms)) {
            SSYSTEM_LOG(SSYSTEM_LOG_WARN, "login time out nodeid = %d\n", static_cast<int>(node->nodeid));
            tree_node_close(node, SS_ERR_LOGIN_TIMEOUT);
        }
        if (heard_too_long_ago(now, s->last_heard_tick.load(), s->hb_interval.load(), s->hb_count.load()))
            heartbeat_timeout(node);
    }
    return 0;
}

int sservice_roll_channelstat(tree_node* node, void* /*arg*/) {
    if (node->data == nullptr || node->errtype.load() != 0) return 0;
    ss_conn_s view{};
    if (ss_conn_of(node, &view) && view.conn != 0)
        ss_wrap_getchannelinfo(view.conn, view.transport, nullptr, 0, nullptr, 1);
    return 0;
}

void* handshake_thread(void* context) {
    SSYSTEM_LOG(SSYSTEM_LOG_INFO, "handshake_thread in\n");
    auto* ctx = static_cast<ss_context_s*>(context);
    if (ctx == nullptr) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "handshake_thread err\n");
        return nullptr;
    }
    uint32_t pass = 1;
    while (ctx->stop.load() == 0) {
        ++pass;
        tree_find(ctx->root, sservice_handshake, nullptr);
        tree_node_check_delete(ctx->root, sservice_check_prev_close, realonclose_callback);
        utl_msleep(kPassMs);
        if (ctx->stop.load() != 0) break;
        if (pass % kRollEvery == 0) tree_find(ctx->root, sservice_roll_channelstat, nullptr);
    }
    SSYSTEM_LOG(SSYSTEM_LOG_INFO, "handshake_thread a exit\n");
    tree_find(ctx->root, close_top_level, ctx->root);
    // The transports still run and may hold a node for a moment: sweep until
    // everything went (reported once each), for half a second at most.
    for (int attempt = 0; attempt < kExitSweeps; ++attempt) {
        tree_node_check_delete(ctx->root, sservice_check_prev_close, realonclose_callback);
        if (tree_node_get_sonnum(ctx->root) == 0) break;
        utl_msleep(10);
    }
    SSYSTEM_LOG(SSYSTEM_LOG_INFO, "handshake_thread b exit\n");
    return nullptr;
}
