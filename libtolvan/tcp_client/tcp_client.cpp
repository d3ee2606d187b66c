// Client start and stop, connection creation and recycling, and the calls
// that queue frames or change a connection's settings.
#include "tcp_client.h"

#include <sys/socket.h>

#include <cstring>
#include <new>

#include "common/utl_log.h"
#include "tcp_client_internal.h"
#include "tolv_conn_head.h"
#include "utl_socket/utl_socket.h"

namespace tolvan {

namespace {

const char* const TAG = "TC";

tcp_client_s g_client;

bool notStarted() {
    if (!g_client.started) {
        TLOGE(TAG, "tcp client was not inited");
        return true;
    }
    return false;
}

void freeIdleRecords() {
    std::lock_guard<std::mutex> lock(g_client.idle.mutex);
    while (tolv_rua_s* r = g_client.idle.pop_front()) delete r;
}

tolv_rua_s* takeRecord() {
    {
        std::lock_guard<std::mutex> lock(g_client.idle.mutex);
        if (tolv_rua_s* r = g_client.idle.pop_front()) {
            TLOGI(TAG, "get a idle rua %p", static_cast<void*>(r));
            return r;
        }
    }
    tolv_rua_s* r = new (std::nothrow) tolv_rua_s;
    if (r) TLOGI(TAG, "get a new rua %p", static_cast<void*>(r));
    return r;
}

void returnToIdle(tolv_rua_s* rua) {
    rua->clear();
    std::lock_guard<std::mutex> lock(g_client.idle.mutex);
    g_client.idle.push(rua);
}

// Runs one allocation step of a new connection; a failed allocation is
// logged with `what` and its size, and the record goes back to the pool.
template <typename Step>
bool allocated(tolv_rua_s* rua, const char* what, int size, Step step) {
    try {
        step();
        return true;
    } catch (const std::bad_alloc&) {
        TLOGE(TAG, "rua %p malloc %s %d failed", static_cast<void*>(rua), what, size);
        returnToIdle(rua);
        return false;
    }
}

// Fills a record taken for a new connection.
void fillRecord(tolv_rua_s* rua, const char* ip, int channel, int connect_timeout_ms, void* user_ctx,
                int send_buf_size, int recv_buf_size) {
    std::snprintf(rua->ip, sizeof(rua->ip), "%s", ip);
    rua->port = g_client.port;
    rua->channel = channel;
    rua->connect_timeout_ms = connect_timeout_ms < 1 ? 5000 : connect_timeout_ms;
    rua->media_mask = (channel == 0 || channel == 1) ? 3 : 0;
    rua->media_timeout_ms = 10000;
    rua->user_ctx = user_ctx;
    rua->send_buf_size = send_buf_size > 0 ? send_buf_size : 1048576;
    rua->recv_buf_size = recv_buf_size > 0 ? recv_buf_size : 1048576;
}

// Credentials, login buffer, send ring, receive buffer and send semaphore;
// false (logged, the record back in the pool) when one cannot be had.
bool allocateBuffers(tolv_rua_s* rua, const char* user, const char* pwd, const char* user_data, int user_data_len) {
    const int loginLen = 64 + user_data_len;
    if (!allocated(rua, "login buf", loginLen, [&] {
            rua->user = user ? user : "";
            rua->pwd = pwd ? pwd : "";
            rua->login_buf.assign(static_cast<size_t>(loginLen), 0);
            if (user_data_len > 0)
                std::memcpy(rua->login_buf.data() + 64, user_data, static_cast<size_t>(user_data_len));
        }))
        return false;
    const uint32_t capacity = tolv_send_ring_s::capacity_for(rua->send_buf_size);
    if (!allocated(rua, "send buf", static_cast<int>(capacity), [&] { rua->ring.reset(new tolv_send_ring_s(capacity)); }))
        return false;
    if (!allocated(rua, "recv buf", rua->recv_buf_size,
                   [&] { rua->recv_buf.assign(static_cast<size_t>(rua->recv_buf_size) + 1, 0); }))
        return false;
    rua->send_sem.reset(new (std::nothrow) utl_sem(0, 1024));
    if (!rua->send_sem) {
        TLOGE(TAG, "rua %p create send semaphore failed", static_cast<void*>(rua));
        returnToIdle(rua);
        return false;
    }
    return true;
}

// Enters the record into the active list before its thread starts, so that
// the handle is valid for every call from the moment it is handed out; false
// (logged, undone) when the thread cannot start.
bool startMainThread(tolv_rua_s* rua) {
    {
        std::lock_guard<std::mutex> lock(g_client.active.mutex);
        g_client.active.push(rua);
    }
    {
        std::lock_guard<std::mutex> lock(g_client.threads_mutex);
        ++g_client.threads;
    }
    if (utl_thread_create_detached(_tcp_recv_thread, rua) == 0) return true;
    TLOGE(TAG, "rua %p create connect task failed", static_cast<void*>(rua));
    {
        std::lock_guard<std::mutex> lock(g_client.active.mutex);
        g_client.active.remove(rua);
    }
    {
        std::lock_guard<std::mutex> lock(g_client.threads_mutex);
        --g_client.threads;
        g_client.threads_cv.notify_all();
    }
    returnToIdle(rua);
    return false;
}

}  // namespace

tcp_client_s& tcp_client() { return g_client; }

bool tcp_client_started() { return g_client.started; }

int tcp_client_start(const char* name, int pool_size, int auto_reconnect, int interval_s, int port,
                     tcp_client_hooks hooks) {
    if (g_client.started) {
        TLOGE(TAG, "tcp client had inited");
        return TOLVAN_ERR_ALREADY_INIT;
    }
    if (pool_size < 0) pool_size = 0;
    if (pool_size > 256) pool_size = 256;
    {
        std::lock_guard<std::mutex> lock(g_client.idle.mutex);
        for (int i = 0; i < pool_size; ++i) {
            tolv_rua_s* r = new (std::nothrow) tolv_rua_s;
            if (!r) break;
            g_client.idle.push(r);
        }
    }
    std::snprintf(g_client.name, sizeof(g_client.name), "%s", name ? name : "");
    g_client.hooks = hooks;
    g_client.port = port;
    TLOGI(TAG, "net client sdk build version %s, %s (A%d)", __DATE__, __TIME__, 2);
    {
        std::lock_guard<std::mutex> lock(g_client.settings_mutex);
        g_client.auto_reconnect = auto_reconnect != 0;
        g_client.interval_s = interval_s > 0 ? interval_s : 30;
    }
    g_client.started = true;
    return TOLVAN_OK;
}

void tcp_client_stop() {
    if (!g_client.started) return;
    TLOGI(TAG, "net client sdk stop");
    g_client.started = false;
    // A connection thread must not outlive the client: end what the caller
    // left open, without calling back into a caller that is shutting down.
    {
        std::lock_guard<std::mutex> lock(g_client.active.mutex);
        for (tolv_rua_s* r = g_client.active.head; r; r = r->next) {
            r->silent = 1;
            if (!r->destroy) {
                TLOGW(TAG, "rua %p still running at stop, destroying it", static_cast<void*>(r));
                r->destroy = 1;
            }
        }
    }
    {
        std::unique_lock<std::mutex> lock(g_client.threads_mutex);
        g_client.threads_cv.wait(lock, [] { return g_client.threads == 0; });
    }
    freeIdleRecords();
}

int tcp_client_set_auto_reconnect(int enable, int interval_s) {
    if (!g_client.started) return TOLVAN_ERR_NOT_INIT;
    std::lock_guard<std::mutex> lock(g_client.settings_mutex);
    g_client.auto_reconnect = enable != 0;
    g_client.interval_s = interval_s > 0 ? interval_s : 30;
    return TOLVAN_OK;
}

void _tcp_report_state(tolv_rua_s* rua, int state) {
    if (rua->silent) return;
    if (g_client.hooks.on_state) g_client.hooks.on_state(rua, state, rua->user_ctx);
}

void _tcp_close_socket(tolv_rua_s* rua) {
    std::lock_guard<std::mutex> lock(rua->sock_mutex);
    utl_socket_close(rua->sock);
    rua->sock = -1;
}

void _tcp_empty_send_ring(tolv_rua_s* rua) {
    if (rua->ring) rua->ring->reset();
    if (rua->send_sem)
        while (rua->send_sem->wait(1)) {
        }
}

void _tcp_recycle_rua(tolv_rua_s* rua) {
    {
        std::lock_guard<std::mutex> lock(g_client.active.mutex);
        if (rua->list_tag == TOLV_LIST_ACTIVE) g_client.active.remove(rua);
    }
    if (rua->send_thread_started) {
        rua->send_running = 0;
        pthread_join(rua->send_thread, nullptr);
        rua->send_thread_started = false;
    }
    _tcp_close_socket(rua);
    returnToIdle(rua);
}

int tcp_client_connect(int send_buf_size, int recv_buf_size, const char* ip, int channel, const char* user,
                       const char* pwd, const char* user_data, int user_data_len, void* user_ctx,
                       int connect_timeout_ms, void** out_handle) {
    if (out_handle) *out_handle = nullptr;
    if (notStarted()) return TOLVAN_ERR_NOT_INIT;
    if (!utl_socket_check_ipv4(ip)) {
        TLOGE(TAG, "invalid server ip %s", ip ? ip : "null");
        return TOLVAN_ERR_INVALID;
    }
    if (user_data_len < 0 || (user_data_len > 0 && !user_data)) user_data_len = 0;
    tolv_rua_s* rua = takeRecord();
    if (!rua) {
        TLOGE(TAG, "get rua failed");
        return TOLVAN_ERR_NO_MEMORY;
    }
    rua->clear();
    // A new use: handles of the record's earlier connections are refused from now on.
    rua->generation.fetch_add(1);
    TLOGI(TAG, "server_ip=%s, server_channel=%d, user_data_len=%d", ip, channel, user_data_len);
    fillRecord(rua, ip, channel, connect_timeout_ms, user_ctx, send_buf_size, recv_buf_size);
    if (!allocateBuffers(rua, user, pwd, user_data, user_data_len)) return TOLVAN_ERR_NO_MEMORY;
    // The handle is taken before the thread runs: the record may be recycled
    // as soon as it does.
    void* handle = tolv_handle_of(rua);
    if (!startMainThread(rua)) return TOLVAN_ERR_NO_MEMORY;
    if (out_handle) *out_handle = handle;
    return TOLVAN_OK;
}

int tcp_client_send_internal_cmd(tolv_rua_s* rua, uint16_t value) {
    uint32_t free = 0;
    if (!rua->ring->put_internal_cmd(value, &free)) {
        TLOGW(TAG, "rua=%p, data_len=%d, buf_size=%d, buf_free=%u", static_cast<void*>(rua), 16,
              static_cast<int>(rua->ring->capacity()), free);
        return TOLVAN_ERR_BUFFER_FULL;
    }
    rua->send_sem->post();
    return TOLVAN_OK;
}

int tcp_client_send_data(void* handle, tolv_msg_head_s* head, const void* body, int body_len) {
    if (notStarted()) return TOLVAN_ERR_NOT_INIT;
    if (!handle) {
        TLOGE(TAG, "handle is null");
        return TOLVAN_ERR_NOT_ACTIVE;
    }
    if (!head) {
        TLOGE(TAG, "data header can not be null");
        return TOLVAN_ERR_INVALID;
    }
    if (body_len < 0) {
        TLOGE(TAG, "invalid data length %d", body_len);
        return TOLVAN_ERR_INVALID;
    }
    if (body_len > 0 && !body) {
        TLOGE(TAG, "invalid data %p-%d", body, body_len);
        return TOLVAN_ERR_INVALID;
    }
    std::lock_guard<std::mutex> lock(g_client.active.mutex);
    tolv_rua_s* rua = g_client.active.find(handle);
    if (!rua) {
        TLOGE(TAG, "rua %p is not running", handle);
        return TOLVAN_ERR_NOT_ACTIVE;
    }
    if (rua->state != TOLVAN_STATE_CONNECTED) {
        TLOGE(TAG, "rua %p is offline", handle);
        return TOLVAN_ERR_INVALID;
    }
    head->length = static_cast<uint32_t>(body_len);
    uint32_t free = 0;
    if (!rua->ring->put_data(*head, body, body_len, &free)) {
        TLOGW(TAG, "rua=%p, data_len=%d, buf_size=%d, buf_free=%u", handle, body_len,
              static_cast<int>(rua->ring->capacity()), free);
        return TOLVAN_ERR_BUFFER_FULL;
    }
    rua->send_sem->post();
    return TOLVAN_OK;
}

namespace {

// Runs `fn` on the record the handle names in the active list, under the
// active-list mutex, or logs the refusal.
template <typename Fn>
int withActive(void* handle, const char* refusal, Fn fn) {
    std::lock_guard<std::mutex> lock(g_client.active.mutex);
    tolv_rua_s* rua = handle ? g_client.active.find(handle) : nullptr;
    if (!rua) {
        TLOGE(TAG, refusal, handle);
        return TOLVAN_ERR_NOT_ACTIVE;
    }
    return fn(rua);
}

}  // namespace

int tcp_client_enable_media_transmit(void* handle, int mask) {
    if (notStarted()) return TOLVAN_ERR_NOT_INIT;
    return withActive(handle, "rua %p is not running", [&](tolv_rua_s* rua) -> int {
        if (rua->media_mask == mask) return TOLVAN_OK;
        int rc = tcp_client_send_internal_cmd(rua, static_cast<uint16_t>(mask));
        if (rc != TOLVAN_OK) return rc;
        rua->media_mask = mask;
        TLOGI(TAG, "rua %p set media trans ctrl %d", handle, mask);
        return TOLVAN_OK;
    });
}

int tcp_client_set_mediadata_timeout(void* handle, int timeout_ms) {
    if (notStarted()) return TOLVAN_ERR_NOT_INIT;
    if (!handle) {
        TLOGE(TAG, "handle is null");
        return TOLVAN_ERR_NOT_ACTIVE;
    }
    return withActive(handle, "rua %p is not running", [&](tolv_rua_s* rua) -> int {
        rua->media_timeout_ms = timeout_ms;
        TLOGI(TAG, "rua %p set media data timeout %d", handle, timeout_ms);
        return TOLVAN_OK;
    });
}

int tcp_client_reset_connect_param(void* handle, const char* user, const char* pwd) {
    if (notStarted()) return TOLVAN_ERR_NOT_INIT;
    return withActive(handle, "rua %p is not running", [&](tolv_rua_s* rua) -> int {
        rua->user = user;
        rua->pwd = pwd;
        TLOGI(TAG, "rua %p reset connect param, user %s", handle, user);
        return TOLVAN_OK;
    });
}

int tcp_client_reset_send_buffer(void* handle) {
    if (notStarted()) return TOLVAN_ERR_NOT_INIT;
    return withActive(handle, "rua %p is not running", [&](tolv_rua_s* rua) -> int {
        _tcp_empty_send_ring(rua);
        return TOLVAN_OK;
    });
}

int tcp_client_disconnect(void* handle) {
    if (notStarted()) return TOLVAN_ERR_NOT_INIT;
    return withActive(handle, "rua %p is offline", [&](tolv_rua_s* rua) -> int {
        rua->destroy = 1;
        TLOGI(TAG, "ready to destroy rua %p", handle);
        return TOLVAN_OK;
    });
}

}  // namespace tolvan
