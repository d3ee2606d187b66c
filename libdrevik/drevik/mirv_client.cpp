#include "drevik/mirv_client.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "drevik/drevik.h"
#include "ostrel/tagged_list.h"
#include "streams_service_app/streams_service_app.h"
#include "utl_log.h"
#include "utl_log_sink.h"
#include "utl_net.h"
#include "utl_thread.h"
#include "utl_time.h"

// What a running connect waits on; made and destroyed by it.
struct mirv_pending_connect_s {
    pthread_cond_t cond;
    uint8_t arrived;
    uint32_t result;
};

namespace {

const char kTag[] = "Client";

#define CLIENT_LOG(level, ...) UTL_LOG((level), kTag, __VA_ARGS__)

struct SessionList {
    explicit SessionList(uint32_t tag) : list(tag) {}
    ostrel::TaggedList<mirv_session_s> list;
    pthread_rwlock_t lock = PTHREAD_RWLOCK_INITIALIZER;
};

SessionList g_idle{MIRV_SESSION_IDLE};
SessionList g_online{MIRV_SESSION_ONLINE};
pthread_mutex_t g_connect_mutex = PTHREAD_MUTEX_INITIALIZER;

// Sessions of an earlier start whose connection has gone: kept, never reused.
mirv_session_s* g_retired = nullptr;  // under the connect mutex

std::atomic<bool> g_started{false};
// Each start has its own lists; sessions of an earlier start never touch them.
std::atomic<uint32_t> g_start{0};
std::atomic<uint32_t> g_role{0};
std::atomic<mirv_status_forward_fn> g_status{nullptr};
std::atomic<mirv_data_dispatch_fn> g_dispatch{nullptr};

mirv_session_s* handle_of(const mirv_session_s* s) { return ostrel::record_handle<mirv_session_s>(s); }

// The record behind a handle the streams service hands back; records are
// never freed, so it may be looked at, and whether the handle is still its
// current one decides whether the report is stale.
mirv_session_s* record_of(uint64_t usrdata) {
    return ostrel::record_of_handle<mirv_session_s>(reinterpret_cast<const void*>(usrdata));
}

// Under the list's write lock.
bool list_push(SessionList* l, mirv_session_s* s) {
    if (l->list.push_front(s) == ostrel::ListChange::Done) return true;
    CLIENT_LOG(UTL_LOG_WARN, "session %p was already in list %p", static_cast<void*>(s), static_cast<void*>(l));
    return false;
}

bool list_remove(SessionList* l, mirv_session_s* s) {
    if (l->list.remove(s) == ostrel::ListChange::Done) return true;
    CLIENT_LOG(UTL_LOG_WARN, "session %p (%d) was not in list %p (%d)", static_cast<void*>(s),
               static_cast<int>(s->list_tag), static_cast<void*>(l), static_cast<int>(l->list.tag));
    return false;
}

mirv_session_s* new_session() {
    void* mem = std::calloc(1, sizeof(mirv_session_s));
    return mem != nullptr ? new (mem) mirv_session_s() : nullptr;
}

mirv_session_s* _get_idle_session() {
    pthread_rwlock_wrlock(&g_idle.lock);
    mirv_session_s* s = g_idle.list.head;
    if (s != nullptr) list_remove(&g_idle, s);
    pthread_rwlock_unlock(&g_idle.lock);
    if (s != nullptr) {
        CLIENT_LOG(UTL_LOG_INFO, "get a idle session %p", static_cast<void*>(s));
        return s;
    }
    s = new_session();
    if (s != nullptr) CLIENT_LOG(UTL_LOG_INFO, "get a new session %p", static_cast<void*>(s));
    return s;
}

void _put_idle_session(mirv_session_s* s) {
    if (s->start != g_start.load()) return;  // a session of an earlier start
    pthread_rwlock_wrlock(&g_online.lock);
    bool was_online = false;
    if (s->list_tag == MIRV_SESSION_ONLINE || g_online.list.holds(s)) was_online = list_remove(&g_online, s);
    pthread_rwlock_unlock(&g_online.lock);
    // How the application learns that an online session is gone; no list
    // lock is held during the call.
    const uint32_t status = s->status.load();
    mirv_status_forward_fn forward = g_status.load();
    if (was_online && status != 0 && forward != nullptr)
        forward(handle_of(s), static_cast<int>(status), s->user_context.load());
    pthread_rwlock_wrlock(&g_idle.lock);
    list_push(&g_idle, s);
    pthread_rwlock_unlock(&g_idle.lock);
}

void _on_log(uint32_t level, const char* line) {
    uint8_t mapped = UTL_LOG_DEBUG;
    if (level >= 1 && level <= 3) mapped = static_cast<uint8_t>(level);
    if (level == 4) mapped = UTL_LOG_VERBOSE;
    if (utl_log_callback log = utl_log_sink().line.load(std::memory_order_acquire)) log(mapped, line);
}

uint64_t now_ms() { return utl_get_time_ms(); }

}  // namespace

int mirv_client_status_code(uint32_t connect_status) {
    switch (connect_status) {
    case 1:
        return MIRV_RET_SUCCESS;
    case 2:
        return MIRV_RET_TIMEOUT;
    case 3:
        return MIRV_RET_CLOSED_BY_USER;
    case 4:
        return MIRV_RET_LOGIN_REFUSED;
    case 5:
        return MIRV_RET_CONNECTION_LOST;
    case 6:
        return MIRV_RET_NO_RECORD_OR_LIMIT;
    case 7:
        return MIRV_RET_ACCOUNT_REFUSED;
    case 8:
        return MIRV_RET_ACCOUNT_REJECTED;
    default:
        return MIRV_RET_TIMEOUT;
    }
}

namespace {

void _on_connect(uint64_t service, uint32_t nodeid, uint64_t usrdata, uint32_t status, uint32_t role) {
    auto* handle = reinterpret_cast<mirv_session_s*>(usrdata);
    if (status == 1)
        CLIENT_LOG(UTL_LOG_INFO, "service=%p, client=%p, userdata=%p, status=%d, role=%d",
                   reinterpret_cast<void*>(service), reinterpret_cast<void*>(static_cast<uintptr_t>(nodeid)),
                   static_cast<void*>(handle), static_cast<int>(status), static_cast<int>(role));
    else
        CLIENT_LOG(UTL_LOG_ERROR, "service=%p, client=%p, userdata=%p, status=%d, role=%d",
                   reinterpret_cast<void*>(service), reinterpret_cast<void*>(static_cast<uintptr_t>(nodeid)),
                   static_cast<void*>(handle), static_cast<int>(status), static_cast<int>(role));
    if (handle == nullptr) {
        CLIENT_LOG(UTL_LOG_ERROR, "userdata is null");
        return;
    }
    mirv_session_s* s = record_of(usrdata);
    const int code = mirv_client_status_code(status);
    utl_mutex_lock(&g_connect_mutex);
    const bool this_use = ostrel::handle_is_current(s, handle);
    const bool current = this_use && s->start == g_start.load();
    const bool pending = current && s->pending != nullptr;
    // A report for a connection the session no longer has: its connect gave
    // up, the record serves another connect now, or an earlier start made
    // it. A late login is closed again.
    if (!current || (!pending && s->connection.load() != nodeid)) {
        if (this_use && !current && status != 1 && s->connection.load() == nodeid) {
            s->connection.store(0);
            s->next = g_retired;
            g_retired = s;
        }
        utl_mutex_unlock(&g_connect_mutex);
        if (status == 1) sservice_destroy(nodeid);
        return;
    }
    if (pending) {
        s->connection.store(nodeid);
        s->status.store(static_cast<uint32_t>(code));
        if (code == MIRV_RET_SUCCESS) {
            pthread_rwlock_wrlock(&g_online.lock);
            list_push(&g_online, s);
            pthread_rwlock_unlock(&g_online.lock);
        }
        s->pending->result = static_cast<uint32_t>(code);
        s->pending->arrived = 1;
        utl_cond_signal(&s->pending->cond);
        utl_mutex_unlock(&g_connect_mutex);
        return;
    }
    utl_mutex_unlock(&g_connect_mutex);
    if (code == MIRV_RET_SUCCESS) return;  // a second login report of an online session changes nothing
    s->status.store(static_cast<uint32_t>(code));
    s->connection.store(0);
    _put_idle_session(s);
}

void _on_message_ex(uint64_t, uint32_t, uint64_t usrdata, uint8_t channel, uint8_t stream, uint8_t, const uint8_t* body,
                    uint32_t len, uint32_t msgtype) {
    auto* handle = reinterpret_cast<mirv_session_s*>(usrdata);
    if (handle == nullptr) {
        CLIENT_LOG(UTL_LOG_ERROR, "userdata is null");
        return;
    }
    const mirv_session_s* s = record_of(usrdata);
    if (msgtype != SS_MSG_DATA || s->start != g_start.load() || !ostrel::handle_is_current(s, handle)) return;
    if (mirv_data_dispatch_fn dispatch = g_dispatch.load())
        dispatch(handle, channel, stream, body, len, s->user_context.load());
}

// The checks every session call starts with, logged under the caller's name:
// 100, 101 not started, 105 no session.
int refuse_call(const char* fn, const mirv_session_s* session) {
    if (!g_started.load()) {
        utl_log(UTL_LOG_ERROR, kTag, __FILE__, fn, __LINE__, "sdk was not inited");
        return MIRV_RET_NOT_RUNNING;
    }
    if (session == nullptr) {
        utl_log(UTL_LOG_ERROR, kTag, __FILE__, fn, __LINE__, "session is null");
        return MIRV_RET_NO_SESSION;
    }
    return MIRV_RET_SUCCESS;
}

// The connection of an online session; false (logged) when the handle names
// no online session.
bool online_connection(mirv_session_s* handle, uint32_t* conn) {
    pthread_rwlock_rdlock(&g_online.lock);
    const mirv_session_s* s = g_online.list.find(handle);
    *conn = s != nullptr ? s->connection.load() : 0;
    pthread_rwlock_unlock(&g_online.lock);
    if (s == nullptr) CLIENT_LOG(UTL_LOG_ERROR, "session %p is not running", static_cast<void*>(handle));
    return s != nullptr;
}

// Connect, step by step.

// A session record for a new connect, in no list, with a new generation.
mirv_session_s* take_session(uint32_t version, void* user_context) {
    mirv_session_s* s = _get_idle_session();
    if (s == nullptr) return nullptr;
    s->connection.store(0);
    s->status.store(0);
    s->user_context.store(user_context);
    s->pending = nullptr;
    s->list_tag = 0;
    s->version = version;
    s->start = g_start.load();
    s->generation.fetch_add(1);
    return s;
}

mirv_pending_connect_s* attach_pending(mirv_session_s* s) {
    auto* pending = static_cast<mirv_pending_connect_s*>(std::calloc(1, sizeof(mirv_pending_connect_s)));
    if (pending == nullptr) return nullptr;
    utl_cond_init(&pending->cond);
    utl_mutex_lock(&g_connect_mutex);
    s->pending = pending;
    utl_mutex_unlock(&g_connect_mutex);
    return pending;
}

// Detaches and destroys the pending record; a failed session lets go of its
// connection, so that a late report for it is recognised as stale, and goes
// back to the idle list.
int finish_connect(mirv_session_s* s, mirv_pending_connect_s* pending, int result) {
    utl_mutex_lock(&g_connect_mutex);
    s->pending = nullptr;
    const uint32_t conn = result != MIRV_RET_SUCCESS ? s->connection.exchange(0) : 0;
    utl_mutex_unlock(&g_connect_mutex);
    utl_cond_destroy(&pending->cond);
    std::free(pending);
    if (conn != 0) sservice_destroy(conn);  // the login may still come; it must not stay
    if (result != MIRV_RET_SUCCESS) _put_idle_session(s);
    return result;
}

struct ConnectTarget {
    uint32_t version;
    const char* ip;
    uint16_t port;
    const char* username;
    const char* password;
    uint32_t heartbeat_interval;
    uint32_t heartbeat_count;
    const uint8_t* extend_data;
    uint32_t extend_len;
    uint32_t timeout_s;
};

void fill_connect_param(const ConnectTarget& t, mirv_session_s* s, ss_param_s* param) {
    param->transport = SS_TRANSPORT_UDP_CONN;
    param->roletype = g_role.load();
    param->ip = utl_inet_addr(t.ip);
    param->port = t.port;
    if (t.username != nullptr) std::strncpy(param->user, t.username, sizeof param->user - 1);
    if (t.password != nullptr) std::strncpy(param->password, t.password, sizeof param->password - 1);
    if (t.extend_data != nullptr && t.extend_len > 0) {
        const uint32_t n = t.extend_len < sizeof param->loginadddata ? t.extend_len : sizeof param->loginadddata;
        std::memcpy(param->loginadddata, t.extend_data, n);
        param->loginadddatalen = n;
    }
    // The service hands the handle back with every report about the session.
    param->usrdata = reinterpret_cast<uint64_t>(handle_of(s));
    param->logintimeout = t.timeout_s;
    param->heartbeat_timeinterval = t.heartbeat_interval;
    param->heartbeat_timeoutcounts = t.heartbeat_count;
    param->version = t.version >> 16;
}

// The streams-service connection, or 0 (logged).
uint32_t open_connection(const ConnectTarget& t, mirv_session_s* s) {
    ss_param_s param{};
    fill_connect_param(t, s, &param);
    ss_callbacks_s callbacks{};
    callbacks.onstatus = _on_connect;
    callbacks.onmessage_ex = _on_message_ex;
    const uint32_t conn = sservice_connect(&param, &callbacks);
    explicit_bzero(param.password, sizeof param.password);
    if (conn == 0) {
        CLIENT_LOG(UTL_LOG_ERROR, "session %p create connection (%d) failed", static_cast<void*>(s),
                   static_cast<int>(param.transport));
        return 0;
    }
    CLIENT_LOG(UTL_LOG_INFO, "session %p create connection %p (%d) ok", static_cast<void*>(s),
               reinterpret_cast<void*>(static_cast<uintptr_t>(conn)), static_cast<int>(param.transport));
    return conn;
}

// The login result, or 114 when none came within the time-out and 500 ms.
int wait_connect_result(mirv_session_s* s, mirv_pending_connect_s* pending, uint32_t conn, uint32_t timeout_s) {
    utl_mutex_lock(&g_connect_mutex);
    if (s->connection.load() == 0) s->connection.store(conn);
    const uint64_t deadline = now_ms() + static_cast<uint64_t>(timeout_s) * 1000u + 500u;
    while (pending->arrived == 0) {
        const uint64_t now = now_ms();
        if (now >= deadline) break;
        utl_cond_timedwait(&pending->cond, &g_connect_mutex, static_cast<uint32_t>(deadline - now));
    }
    const bool arrived = pending->arrived != 0;
    const int result = arrived ? static_cast<int>(pending->result) : MIRV_RET_TIMEOUT;
    utl_mutex_unlock(&g_connect_mutex);
    if (!arrived) CLIENT_LOG(UTL_LOG_ERROR, "session %p recv no connect response", static_cast<void*>(s));
    return result;
}

}  // namespace

int mirv_client_start(uint32_t role, int conn_max_num, uint32_t max_mem_size, mirv_status_forward_fn status,
                      mirv_data_dispatch_fn dispatch) {
    if (g_started.load()) {
        CLIENT_LOG(UTL_LOG_ERROR, "drevik had inited");
        return MIRV_RET_ALREADY_RUNNING;
    }
    CLIENT_LOG(UTL_LOG_INFO, "role=%u, conn_max_num=%u, max_mem_size=%u", role, static_cast<unsigned>(conn_max_num),
               max_mem_size);
    utl_mutex_lock(&g_connect_mutex);
    const uint32_t start = g_start.fetch_add(1) + 1;
    utl_mutex_unlock(&g_connect_mutex);
    // Online sessions of an earlier start keep their start and leave the
    // lists; idle ones hold no connection and serve the new start.
    pthread_rwlock_wrlock(&g_online.lock);
    g_online.list.head = nullptr;
    g_online.list.count = 0;
    pthread_rwlock_unlock(&g_online.lock);
    pthread_rwlock_wrlock(&g_idle.lock);
    for (mirv_session_s* s = g_idle.list.head; s != nullptr; s = s->next) s->start = start;
    const int kept = static_cast<int>(g_idle.list.count);
    pthread_rwlock_unlock(&g_idle.lock);
    const int sessions = conn_max_num == 0 ? 64 : conn_max_num;
    for (int i = kept; i < sessions; ++i) {
        mirv_session_s* s = new_session();
        if (s == nullptr) break;
        s->start = start;
        pthread_rwlock_wrlock(&g_idle.lock);
        list_push(&g_idle, s);
        pthread_rwlock_unlock(&g_idle.lock);
    }
    g_role.store(role);
    g_status.store(status);
    g_dispatch.store(dispatch);
    sservice_set_logcallback(_on_log);
    // The memory settings go in once, with the service's first start: a second
    // pool would take over the frees of the first one's memory.
    if (sservice_init() == 0) {
        ss_sparam_s param{};
        param.openmempool = max_mem_size != 0 ? 1 : 0;
        param.max_mem_size = max_mem_size;
        sservice_set_sparam(&param);
    }
    g_started.store(true);
    CLIENT_LOG(UTL_LOG_INFO, "drevik build version %s, %s", __DATE__, __TIME__);
    return MIRV_RET_SUCCESS;
}

int mirv_client_stop(void) {
    if (!g_started.exchange(false)) return MIRV_RET_NOT_RUNNING;
    CLIENT_LOG(UTL_LOG_INFO, "drevik stop");
    return MIRV_RET_SUCCESS;
}

int mirv_client_connect(uint32_t version, const char* ip, uint16_t port, const char* username, const char* password,
                        uint32_t heartbeat_interval, uint32_t heartbeat_count, const uint8_t* extend_data,
                        uint32_t extend_len, uint32_t timeout_s, void* user_context, mirv_session_s** session) {
    if (session != nullptr) *session = nullptr;
    if (!g_started.load()) {
        CLIENT_LOG(UTL_LOG_ERROR, "sdk is not inited");
        return MIRV_RET_NOT_RUNNING;
    }
    if (version >= 0x30000) {
        CLIENT_LOG(UTL_LOG_ERROR, "version %x is invalid", version);
        return MIRV_RET_INVALID_PARAM;
    }
    mirv_session_s* s = take_session(version, user_context);
    if (s == nullptr) return MIRV_RET_NO_RECORD_OR_LIMIT;
    mirv_pending_connect_s* pending = attach_pending(s);
    if (pending == nullptr) {
        CLIENT_LOG(UTL_LOG_ERROR, "malloc userdata failed");
        _put_idle_session(s);
        return MIRV_RET_NO_CONNECTION;
    }
    if (ip == nullptr || ip[0] == 0 || utl_is_ipv4(ip) == 0) {
        CLIENT_LOG(UTL_LOG_ERROR, "ip is invalid");
        return finish_connect(s, pending, MIRV_RET_INVALID_PARAM);
    }
    const ConnectTarget target{version,         ip,         port,       username, password, heartbeat_interval,
                               heartbeat_count, extend_data, extend_len, timeout_s};
    const uint32_t conn = open_connection(target, s);
    if (conn == 0) return finish_connect(s, pending, MIRV_RET_NO_CONNECTION);
    const int result = finish_connect(s, pending, wait_connect_result(s, pending, conn, timeout_s));
    if (result == MIRV_RET_SUCCESS && session != nullptr) *session = handle_of(s);
    return result;
}

int mirv_client_disconnect(mirv_session_s* session) {
    const int refused = refuse_call(__func__, session);
    if (refused != MIRV_RET_SUCCESS) return refused;
    uint32_t conn = 0;
    if (!online_connection(session, &conn)) return MIRV_RET_NO_SESSION;
    CLIENT_LOG(UTL_LOG_INFO, "ready to disconnect %p", static_cast<void*>(session));
    sservice_destroy(conn);
    return MIRV_RET_SUCCESS;
}

int mirv_client_send_data(mirv_session_s* session, uint8_t channel, uint8_t stream, const uint8_t* buf1,
                          const uint8_t* buf2, uint32_t len1, uint32_t len2, uint8_t flag) {
    const int refused = refuse_call(__func__, session);
    if (refused != MIRV_RET_SUCCESS) return refused;
    if (buf1 == nullptr) {
        CLIENT_LOG(UTL_LOG_ERROR, "data is null");
        return MIRV_RET_NULL_DATA;
    }
    if (len1 == 0) {
        CLIENT_LOG(UTL_LOG_ERROR, "data len is 0");
        return MIRV_RET_BAD_LENGTH;
    }
    pthread_rwlock_rdlock(&g_online.lock);
    int result = MIRV_RET_SUCCESS;
    const mirv_session_s* s = g_online.list.find(session);
    if (s == nullptr) {
        CLIENT_LOG(UTL_LOG_ERROR, "session %p is not running", static_cast<void*>(session));
        result = MIRV_RET_NO_SESSION;
    } else if (s->status.load() != MIRV_RET_SUCCESS) {
        CLIENT_LOG(UTL_LOG_ERROR, "session %p is offline", static_cast<void*>(session));
        result = MIRV_RET_NO_SESSION;
    } else if (flag != 0) {
        result = MIRV_RET_INVALID_PARAM;
    } else {
        const uint32_t conn = s->connection.load();
        const int rc = sservice_stream_senddata(conn, channel, stream, SS_KIND_APP, reinterpret_cast<const char*>(buf1),
                                                reinterpret_cast<const char*>(buf2), len1, len2, 0, 0);
        if (rc < 0) {
            CLIENT_LOG(UTL_LOG_ERROR, "session %p (%p) channel %u stream %u send %u data failed with %d",
                       static_cast<void*>(session), reinterpret_cast<void*>(static_cast<uintptr_t>(conn)), channel,
                       stream, len1 + len2, rc);
            result = MIRV_RET_SEND_FAILED;
        }
    }
    pthread_rwlock_unlock(&g_online.lock);
    return result;
}

int mirv_client_set_heartbeat_param(mirv_session_s* session, uint32_t interval, uint32_t count) {
    const int refused = refuse_call(__func__, session);
    if (refused != MIRV_RET_SUCCESS) return refused;
    uint32_t conn = 0;
    if (!online_connection(session, &conn)) return MIRV_RET_NO_SESSION;
    if (conn != 0) sservice_set_heartbeat(conn, interval, count);
    return MIRV_RET_SUCCESS;
}

uint32_t mirv_client_get_connect_version(mirv_session_s* session) {
    if (refuse_call(__func__, session) != MIRV_RET_SUCCESS) return 0;
    pthread_rwlock_rdlock(&g_online.lock);
    const mirv_session_s* s = g_online.list.find(session);
    const uint32_t version = s != nullptr ? s->version : 0;
    pthread_rwlock_unlock(&g_online.lock);
    return version;
}

uint32_t mirv_client_get_version(void) { return 2; }

uint32_t mirv_client_idle_count(void) {
    pthread_rwlock_rdlock(&g_idle.lock);
    const uint32_t n = g_idle.list.count;
    pthread_rwlock_unlock(&g_idle.lock);
    return n;
}

uint32_t mirv_client_online_count(void) {
    pthread_rwlock_rdlock(&g_online.lock);
    const uint32_t n = g_online.list.count;
    pthread_rwlock_unlock(&g_online.lock);
    return n;
}

bool mirv_client_same_record(const mirv_session_s* a, const mirv_session_s* b) {
    return ostrel::record_of_handle<mirv_session_s>(a) == ostrel::record_of_handle<mirv_session_s>(b);
}
