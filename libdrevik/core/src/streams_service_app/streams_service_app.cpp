#include "streams_service_app/streams_service_app.h"

#include <sys/time.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "mirv_common.h"
#include "streams_service/ss_wrap.h"
#include "streams_service_app/ss_node.h"
#include "system/platform_os.h"
#include "utl_thread.h"

namespace {

std::atomic<ss_context_s*> g_ctx{nullptr};
uint32_t g_sessionid_counter = 4096;  // under the context's session-id mutex

struct VersionText {
    char text[64];
    VersionText() { std::snprintf(text, sizeof text, "V%s_B%d%02d%02d_%02d%02d%02d", "1.1.8", 2025, 8, 28, 17, 17, 29); }
};

const char* version_text() {
    static const VersionText version;
    return version.text;
}

}  // namespace

ss_context_s* sservice_context(void) { return g_ctx.load(); }

tree_node* sservice_root(void) {
    ss_context_s* ctx = g_ctx.load();
    return ctx != nullptr ? ctx->root : nullptr;
}

tree_node* sservice_find_node(uint32_t nodeid) {
    tree_node* root = sservice_root();
    return root != nullptr ? tree_find_node_byid(root, nodeid) : nullptr;
}

const char* sservice_get_version(void) { return version_text(); }

uint64_t ss_now_tick(void) { return sys_get_tickcount(); }

uint32_t ss_now_seconds(void) { return static_cast<uint32_t>(std::time(nullptr)); }

uint32_t sservice_close_status(uint8_t errtype) {
    switch (errtype) {
    case SS_ERR_LOGIN_TIMEOUT:
        return 2;
    case SS_ERR_LOCAL_CLOSE:
        return 3;
    case SS_ERR_LOGOUT:
        return 4;
    case SS_ERR_OVER_MAX:
        return 6;
    case SS_ERR_AUTH:
        return 7;
    case SS_ERR_REJECTED:
        return 8;
    default:  // lost, parameter or key error, failed send
        return 5;
    }
}

ss_client_node_s* ss_client_of(tree_node* node) {
    return node != nullptr && node->type == SS_NODE_CLIENT ? static_cast<ss_client_node_s*>(node->data) : nullptr;
}

ss_service_node_s* ss_service_of(tree_node* node) {
    return node != nullptr && node->type == SS_NODE_SERVICE ? static_cast<ss_service_node_s*>(node->data) : nullptr;
}

ss_serviceconn_node_s* ss_serviceconn_of(tree_node* node) {
    return node != nullptr && node->type == SS_NODE_SERVICECONN ? static_cast<ss_serviceconn_node_s*>(node->data)
                                                                 : nullptr;
}

ss_subscriber_node_s* ss_subscriber_of(tree_node* node) {
    return node != nullptr && node->type == SS_NODE_SUBSCRIBER ? static_cast<ss_subscriber_node_s*>(node->data)
                                                                : nullptr;
}

bool ss_conn_of(tree_node* node, ss_conn_s* out) {
    if (ss_client_node_s* c = ss_client_of(node)) {
        out->conn = static_cast<uint32_t>(c->conn.load());
        out->transport = c->param.transport;
        out->cipher = &c->cipher;
        out->callbacks = &c->callbacks;
        out->service_usrdata = 0;
        out->usrdata = c->usrdata.load();
        out->role = c->param.roletype;
        out->logged_in = c->logged_in.load() != 0;
        out->is_client = true;
        return true;
    }
    if (ss_serviceconn_node_s* s = ss_serviceconn_of(node)) {
        ss_service_node_s* service = ss_service_of(node->parent);
        if (service == nullptr) return false;
        out->conn = static_cast<uint32_t>(s->conn.load());
        out->transport = service->param.transport;
        out->cipher = &s->cipher;
        out->callbacks = &service->callbacks;
        out->service_usrdata = service->usrdata.load();
        out->usrdata = s->usrdata.load();
        out->role = s->role.load();
        out->logged_in = s->logged_in.load() != 0;
        out->is_client = false;
        return true;
    }
    return false;
}

bool sservice_set_session_cipher(tree_node* node, packet_aes_ctx* ctx) {
    ss_conn_s conn{};
    if (!ss_conn_of(node, &conn)) {
        packet_aes_free(ctx);
        return false;
    }
    return ss_cipher_replace(conn.cipher, ctx);
}

uint32_t sservice_next_sessionid(uint32_t version) {
    ss_context_s* ctx = g_ctx.load();
    if (ctx != nullptr) utl_mutex_lock(&ctx->sessionid_lock);
    uint32_t value = g_sessionid_counter;
    if (value > 65535) value = 4096;
    g_sessionid_counter = value + 1;
    if (ctx != nullptr) utl_mutex_unlock(&ctx->sessionid_lock);
    return ((version & 0xFF) << 16) | value;
}

int sservice_init(void) {
    SSYSTEM_LOG(SSYSTEM_LOG_WARN, "sservice_create version = %s\n", version_text());
    if (g_ctx.load() != nullptr) return -1;
    ss_debuginfo_clear();
    void* mem = tree_alloc(sizeof(ss_context_s));
    if (mem == nullptr) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "ssystem_malloc err\n");
        return -2;
    }
    auto* ctx = new (mem) ss_context_s;
    ctx->stop.store(0);
    ctx->root = nullptr;
    ctx->service_login_timeout_ms = mirv_get_login_timeout_s() * 1000u;
    utl_mutex_init(&ctx->sessionid_lock);
    auto undo = [ctx]() {
        utl_mutex_destroy(&ctx->sessionid_lock);
        ctx->~ss_context_s();
        tree_free(ctx);
    };
    if (sys_socket_startup() != 0) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "init winsock failed !\n");
        undo();
        return -3;
    }
    ss_wrap_init();
    ctx->root = tree_create();
    if (ctx->root == nullptr) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "tree_create err\n");
        undo();
        return -4;
    }
    g_ctx.store(ctx);
    if (utl_thread_create(&ctx->handshake, handshake_thread, ctx, 0) != 0) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "pthread_create err\n");
        g_ctx.store(nullptr);
        tree_destroy(ctx->root);
        undo();
        return -5;
    }
    return 0;
}

int sservice_exit(void) {
    ss_context_s* ctx = g_ctx.load();
    if (ctx == nullptr) return 0;
    ctx->stop.store(1);
    utl_thread_join(ctx->handshake);  // closes every connection and sweeps on its way out
    // The transports go first: their threads call into the tree until they end.
    ss_wrap_exit();
    g_ctx.store(nullptr);
    tree_destroy(ctx->root);
    utl_mutex_destroy(&ctx->sessionid_lock);
    ctx->~ss_context_s();
    tree_free(ctx);
    ssystem_free_meminfo();
    sys_socket_cleanup();
    return 0;
}

int sservice_set_sparam(const ss_sparam_s* param) {
    if (param == nullptr) return 0;
    SSYSTEM_LOG(SSYSTEM_LOG_WARN,
                "sservice_set_sparam openmempool = %d max_mem_size = %u allmax_connect_counts = %d "
                "connect_mem_size = %d max_videostreams_counts = %d\n",
                static_cast<int>(param->openmempool), param->max_mem_size,
                static_cast<int>(param->allmax_connect_counts), static_cast<int>(param->connect_mem_size),
                static_cast<int>(param->max_videostreams_counts));
    ssystem_meminfo info{};
    info.openmempool = param->max_mem_size != 0 && param->openmempool != 0 ? 1 : 0;
    info.max_mem_size = param->max_mem_size;
    info.connect_mem_size = param->connect_mem_size;
    info.max_videostreams_counts = param->max_videostreams_counts;
    info.allmax_connect_counts = param->allmax_connect_counts;
    if (info.openmempool != 0) {
        if (info.allmax_connect_counts == 0) info.allmax_connect_counts = 10;
        if (info.max_videostreams_counts == 0) info.max_videostreams_counts = 5;
    }
    ssystem_set_meminfo(&info);
    return 0;
}

void sservice_set_logcallback(ss_log_fn log) { ssystem_set_log_cb(log); }

int sservice_get_meminfo(ssystem_meminfo_stat* info) {
    if (info == nullptr) return -1;
    return ssystem_get_meminfo(info) == 0 ? 0 : -1;
}

int ss_get_abstime(timespec* out, uint32_t milliseconds) {
    if (out == nullptr) return -1;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t nsec = static_cast<uint64_t>(now.tv_nsec) + static_cast<uint64_t>(milliseconds) * 1000000ull;
    out->tv_sec = now.tv_sec + static_cast<time_t>(nsec / 1000000000ull);
    out->tv_nsec = static_cast<long>(nsec % 1000000000ull);
    return 0;
}

int ss_get_timestring(char* out) {
    if (out == nullptr) return -1;
    timeval tv{};
    gettimeofday(&tv, nullptr);
    tm local{};
    time_t secs = tv.tv_sec;
    localtime_r(&secs, &local);
    char text[96];
    std::snprintf(text, sizeof text, "%04d%02d%02d_%02d%02d%02d.%06ld", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<long>(tv.tv_usec));
    std::memcpy(out, text, SS_TIMESTRING_LEN);  // "yyyyMMdd_hhmmss.uuuuuu" and its NUL
    out[SS_TIMESTRING_LEN - 1] = 0;
    return 0;
}
