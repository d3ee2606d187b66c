#include "drevik/mirv_client.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "streams_service_app/streams_service_app.h"
#include "utl_log.h"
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
    uint32_t tag;
    mirv_session_s* head;
    uint32_t count;
    pthread_rwlock_t lock;
};

SessionList g_idle{MIRV_SESSION_IDLE, nullptr, 0, PTHREAD_RWLOCK_INITIALIZER};
SessionList g_online{MIRV_SESSION_ONLINE, nullptr, 0, PTHREAD_RWLOCK_INITIALIZER};
pthread_mutex_t g_connect_mutex = PTHREAD_MUTEX_INITIALIZER;

// Sessions of an earlier start whose connection has gone: kept, never reused.
mirv_session_s* g_retired = nullptr;  // under the connect mutex

std::atomic<bool> g_started{false};
// Each start has its own lists; sessions of an earlier start never touch them.
std::atomic<uint32_t> g_generation{0};
std::atomic<uint32_t> g_role{0};
std::atomic<mirv_status_forward_fn> g_status{nullptr};
std::atomic<mirv_data_dispatch_fn> g_dispatch{nullptr};
std::atomic<mirv_log_forward_fn> g_log{nullptr};

// Under the list's write lock.
bool list_push(SessionList* list, mirv_session_s* s) {
    if (s->list_tag == list->tag) {
        CLIENT_LOG(UTL_LOG_WARN, "session %p was already in list %p", static_cast<void*>(s), static_cast<void*>(list));
        return false;
    }
    s->prev = nullptr;
    s->next = list->head;
    if (list->head != nullptr) list->head->prev = s;
    list->head = s;
    s->list_tag = list->tag;
    ++list->count;
    return true;
}

bool list_remove(SessionList* list, mirv_session_s* s) {
    if (s->list_tag != list->tag) {
        CLIENT_LOG(UTL_LOG_WARN, "session %p (%d) was not in list %p (%d)", static_cast<void*>(s),
                   static_cast<int>(s->list_tag), static_cast<void*>(list), static_cast<int>(list->tag));
        return false;
    }
    if (s->prev != nullptr)
        s->prev->next = s->next;
    else
        list->head = s->next;
    if (s->next != nullptr) s->next->prev = s->prev;
    s->next = s->prev = nullptr;
    s->list_tag = 0;
    --list->count;
    return true;
}

// Under the list's lock.
bool list_holds(const SessionList* list, const mirv_session_s* s) {
    for (const mirv_session_s* n = list->head; n != nullptr; n = n->next)
        if (n == s) return true;
    return false;
}

mirv_session_s* new_session() {
    void* mem = std::calloc(1, sizeof(mirv_session_s));
    return mem != nullptr ? new (mem) mirv_session_s() : nullptr;
}

mirv_session_s* _get_idle_session() {
    pthread_rwlock_wrlock(&g_idle.lock);
    mirv_session_s* s = g_idle.head;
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
    if (s->generation != g_generation.load()) return;  // a session of an earlier start
    pthread_rwlock_wrlock(&g_online.lock);
    bool was_online = false;
    if (s->list_tag == MIRV_SESSION_ONLINE || list_holds(&g_online, s)) was_online = list_remove(&g_online, s);
    pthread_rwlock_unlock(&g_online.lock);
    // How the application learns that an online session is gone; no list
    // lock is held during the call.
    const uint32_t status = s->status.load();
    mirv_status_forward_fn forward = g_status.load();
    if (was_online && status != 0 && forward != nullptr) forward(s, static_cast<int>(status), s->user_context);
    pthread_rwlock_wrlock(&g_idle.lock);
    list_push(&g_idle, s);
    pthread_rwlock_unlock(&g_idle.lock);
}

void _on_connect(uint64_t service, uint32_t nodeid, uint64_t usrdata, uint32_t status, uint32_t role);
void _on_message_ex(uint64_t service, uint32_t nodeid, uint64_t usrdata, uint8_t channel, uint8_t stream,
                    uint8_t kind, const uint8_t* body, uint32_t len, uint32_t msgtype);

void _on_log(uint32_t level, const char* line) {
    uint8_t mapped = UTL_LOG_DEBUG;
    if (level >= 1 && level <= 3) mapped = static_cast<uint8_t>(level);
    if (level == 4) mapped = UTL_LOG_VERBOSE;
    if (mirv_log_forward_fn log = g_log.load()) log(mapped, line);
}

uint64_t now_ms() { return utl_get_time_ms(); }

}  // namespace

int mirv_client_status_code(uint32_t connect_status) {
    switch (connect_status) {
    case 1:
        return 100;
    case 2:
        return 114;
    case 3:
        return 116;
    case 4:
        return 117;
    case 5:
        return 118;
    case 6:
        return 115;
    case 7:
        return 120;
    case 8:
        return 133;
    default:
        return 114;
    }
}

namespace {

void _on_connect(uint64_t service, uint32_t nodeid, uint64_t usrdata, uint32_t status, uint32_t role) {
    auto* s = reinterpret_cast<mirv_session_s*>(usrdata);
    if (status == 1)
        CLIENT_LOG(UTL_LOG_INFO, "service=%p, client=%p, userdata=%p, status=%d, role=%d",
                   reinterpret_cast<void*>(service), reinterpret_cast<void*>(static_cast<uintptr_t>(nodeid)),
                   static_cast<void*>(s), static_cast<int>(status), static_cast<int>(role));
    else
        CLIENT_LOG(UTL_LOG_ERROR, "service=%p, client=%p, userdata=%p, status=%d, role=%d",
                   reinterpret_cast<void*>(service), reinterpret_cast<void*>(static_cast<uintptr_t>(nodeid)),
                   static_cast<void*>(s), static_cast<int>(status), static_cast<int>(role));
    if (s == nullptr) {
        CLIENT_LOG(UTL_LOG_ERROR, "userdata is null");
        return;
    }
    const int code = mirv_client_status_code(status);
    utl_mutex_lock(&g_connect_mutex);
    const bool current = s->generation == g_generation.load();
    const bool pending = current && s->pending != nullptr;
    // A report for a connection the session no longer has: its connect gave
    // up or an earlier start made it. A late login is closed again.
    if (!current || (!pending && s->connection.load() != nodeid)) {
        if (!current && status != 1 && s->connection.load() == nodeid) {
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
        if (code == 100) {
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
    if (code == 100) return;  // a second login report of an online session changes nothing
    s->status.store(static_cast<uint32_t>(code));
    s->connection.store(0);
    _put_idle_session(s);
}

void _on_message_ex(uint64_t, uint32_t, uint64_t usrdata, uint8_t channel, uint8_t stream, uint8_t, const uint8_t* body,
                    uint32_t len, uint32_t msgtype) {
    auto* s = reinterpret_cast<mirv_session_s*>(usrdata);
    if (s == nullptr) {
        CLIENT_LOG(UTL_LOG_ERROR, "userdata is null");
        return;
    }
    if (msgtype != 2 || s->generation != g_generation.load()) return;
    if (mirv_data_dispatch_fn dispatch = g_dispatch.load()) dispatch(s, channel, stream, body, len, s->user_context);
}

// The checks every session call starts with, logged under the caller's name:
// 100, 101 not started, 105 no session.
int refuse_call(const char* fn, const mirv_session_s* session) {
    if (!g_started.load()) {
        utl_log(UTL_LOG_ERROR, kTag, __FILE__, fn, __LINE__, "sdk was not inited");
        return 101;
    }
    if (session == nullptr) {
        utl_log(UTL_LOG_ERROR, kTag, __FILE__, fn, __LINE__, "session is null");
        return 105;
    }
    return 100;
}

// The connection of an online session; false (logged) when it is not online.
bool online_connection(mirv_session_s* session, uint32_t* conn) {
    pthread_rwlock_rdlock(&g_online.lock);
    const bool online = list_holds(&g_online, session);
    *conn = online ? session->connection.load() : 0;
    pthread_rwlock_unlock(&g_online.lock);
    if (!online) CLIENT_LOG(UTL_LOG_ERROR, "session %p is not running", static_cast<void*>(session));
    return online;
}

}  // namespace

int mirv_client_start(uint32_t role, int conn_max_num, uint32_t max_mem_size, mirv_status_forward_fn status,
                      mirv_data_dispatch_fn dispatch, mirv_log_forward_fn log) {
    if (g_started.load()) {
        CLIENT_LOG(UTL_LOG_ERROR, "drevik had inited");
        return 102;
    }
    CLIENT_LOG(UTL_LOG_INFO, "role=%u, conn_max_num=%u, max_mem_size=%u", role, static_cast<unsigned>(conn_max_num),
               max_mem_size);
    utl_mutex_lock(&g_connect_mutex);
    const uint32_t generation = g_generation.fetch_add(1) + 1;
    utl_mutex_unlock(&g_connect_mutex);
    // Online sessions of an earlier start keep their generation and leave the
    // lists; idle ones hold no connection and serve the new start.
    pthread_rwlock_wrlock(&g_online.lock);
    g_online.head = nullptr;
    g_online.count = 0;
    pthread_rwlock_unlock(&g_online.lock);
    pthread_rwlock_wrlock(&g_idle.lock);
    for (mirv_session_s* s = g_idle.head; s != nullptr; s = s->next) s->generation = generation;
    const int kept = static_cast<int>(g_idle.count);
    pthread_rwlock_unlock(&g_idle.lock);
    const int sessions = conn_max_num == 0 ? 64 : conn_max_num;
    for (int i = kept; i < sessions; ++i) {
        mirv_session_s* s = new_session();
        if (s == nullptr) break;
        s->generation = generation;
        pthread_rwlock_wrlock(&g_idle.lock);
        list_push(&g_idle, s);
        pthread_rwlock_unlock(&g_idle.lock);
    }
    g_role.store(role);
    g_status.store(status);
    g_dispatch.store(dispatch);
    g_log.store(log);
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
    return 100;
}

int mirv_client_stop(void) {
    if (!g_started.exchange(false)) return 101;
    CLIENT_LOG(UTL_LOG_INFO, "drevik stop");
    return 100;
}

int mirv_client_connect(uint32_t version, const char* ip, uint16_t port, const char* username, const char* password,
                        uint32_t heartbeat_interval, uint32_t heartbeat_count, const uint8_t* extend_data,
                        uint32_t extend_len, uint32_t timeout_s, void* user_context, mirv_session_s** session) {
    if (session != nullptr) *session = nullptr;
    if (!g_started.load()) {
        CLIENT_LOG(UTL_LOG_ERROR, "sdk is not inited");
        return 101;
    }
    if (version >= 0x30000) {
        CLIENT_LOG(UTL_LOG_ERROR, "version %x is invalid", version);
        return 111;
    }
    mirv_session_s* s = _get_idle_session();
    if (s == nullptr) return 115;
    s->connection.store(0);
    s->status.store(0);
    s->user_context = user_context;
    s->pending = nullptr;
    s->list_tag = 0;
    s->version = version;
    s->generation = g_generation.load();

    auto* pending = static_cast<mirv_pending_connect_s*>(std::calloc(1, sizeof(mirv_pending_connect_s)));
    if (pending == nullptr) {
        CLIENT_LOG(UTL_LOG_ERROR, "malloc userdata failed");
        _put_idle_session(s);
        return 121;
    }
    utl_cond_init(&pending->cond);
    utl_mutex_lock(&g_connect_mutex);
    s->pending = pending;
    utl_mutex_unlock(&g_connect_mutex);
    auto give_back = [&](int result) {
        utl_mutex_lock(&g_connect_mutex);
        s->pending = nullptr;
        // A session that failed lets go of its connection, so that a late
        // report for it is recognised as stale.
        const uint32_t conn = result != 100 ? s->connection.exchange(0) : 0;
        utl_mutex_unlock(&g_connect_mutex);
        utl_cond_destroy(&pending->cond);
        std::free(pending);
        if (conn != 0 && result != 100) sservice_destroy(conn);  // the login may still come; it must not stay
        if (result != 100) _put_idle_session(s);
        return result;
    };

    if (ip == nullptr || ip[0] == 0 || utl_is_ipv4(ip) == 0) {
        CLIENT_LOG(UTL_LOG_ERROR, "ip is invalid");
        return give_back(111);
    }
    ss_param_s param{};
    param.transport = SS_TRANSPORT_UDP_CONN;
    param.roletype = g_role.load();
    param.ip = utl_inet_addr(ip);
    param.port = port;
    if (username != nullptr) std::strncpy(param.user, username, sizeof param.user - 1);
    if (password != nullptr) std::strncpy(param.password, password, sizeof param.password - 1);
    if (extend_data != nullptr && extend_len > 0) {
        const uint32_t n = extend_len < sizeof param.loginadddata ? extend_len : sizeof param.loginadddata;
        std::memcpy(param.loginadddata, extend_data, n);
        param.loginadddatalen = n;
    }
    param.usrdata = reinterpret_cast<uint64_t>(s);
    param.logintimeout = timeout_s;
    param.heartbeat_timeinterval = heartbeat_interval;
    param.heartbeat_timeoutcounts = heartbeat_count;
    param.version = version >> 16;
    ss_callbacks_s callbacks{};
    callbacks.onstatus = _on_connect;
    callbacks.onmessage_ex = _on_message_ex;
    const uint32_t conn = sservice_connect(&param, &callbacks);
    explicit_bzero(param.password, sizeof param.password);
    if (conn == 0) {
        CLIENT_LOG(UTL_LOG_ERROR, "session %p create connection (%d) failed", static_cast<void*>(s),
                   static_cast<int>(param.transport));
        return give_back(121);
    }
    CLIENT_LOG(UTL_LOG_INFO, "session %p create connection %p (%d) ok", static_cast<void*>(s),
               reinterpret_cast<void*>(static_cast<uintptr_t>(conn)), static_cast<int>(param.transport));
    utl_mutex_lock(&g_connect_mutex);
    if (s->connection.load() == 0) s->connection.store(conn);
    const uint64_t deadline = now_ms() + static_cast<uint64_t>(timeout_s) * 1000u + 500u;
    while (pending->arrived == 0) {
        const uint64_t now = now_ms();
        if (now >= deadline) break;
        utl_cond_timedwait(&pending->cond, &g_connect_mutex, static_cast<uint32_t>(deadline - now));
    }
    const int result = pending->arrived != 0 ? static_cast<int>(pending->result) : 114;
    utl_mutex_unlock(&g_connect_mutex);
    if (pending->arrived == 0) CLIENT_LOG(UTL_LOG_ERROR, "session %p recv no connect response", static_cast<void*>(s));
    give_back(result);
    if (result == 100 && session != nullptr) *session = s;
    return result;
}

int mirv_client_disconnect(mirv_session_s* session) {
    const int refused = refuse_call(__func__, session);
    if (refused != 100) return refused;
    uint32_t conn = 0;
    if (!online_connection(session, &conn)) return 105;
    CLIENT_LOG(UTL_LOG_INFO, "ready to disconnect %p", static_cast<void*>(session));
    sservice_destroy(conn);
    return 100;
}

int mirv_client_send_data(mirv_session_s* session, uint8_t channel, uint8_t stream, const uint8_t* buf1,
                          const uint8_t* buf2, uint32_t len1, uint32_t len2, uint8_t flag) {
    const int refused = refuse_call(__func__, session);
    if (refused != 100) return refused;
    if (buf1 == nullptr) {
        CLIENT_LOG(UTL_LOG_ERROR, "data is null");
        return 108;
    }
    if (len1 == 0) {
        CLIENT_LOG(UTL_LOG_ERROR, "data len is 0");
        return 109;
    }
    pthread_rwlock_rdlock(&g_online.lock);
    int result = 100;
    if (!list_holds(&g_online, session)) {
        CLIENT_LOG(UTL_LOG_ERROR, "session %p is not running", static_cast<void*>(session));
        result = 105;
    } else if (session->status.load() != 100) {
        CLIENT_LOG(UTL_LOG_ERROR, "session %p is offline", static_cast<void*>(session));
        result = 105;
    } else if (flag != 0) {
        result = 111;
    } else {
        const uint32_t conn = session->connection.load();
        const int rc = sservice_stream_senddata(conn, channel, stream, SS_KIND_APP, reinterpret_cast<const char*>(buf1),
                                                reinterpret_cast<const char*>(buf2), len1, len2, 0, 0);
        if (rc < 0) {
            CLIENT_LOG(UTL_LOG_ERROR, "session %p (%p) channel %u stream %u send %u data failed with %d",
                       static_cast<void*>(session), reinterpret_cast<void*>(static_cast<uintptr_t>(conn)), channel,
                       stream, len1 + len2, rc);
            result = 123;
        }
    }
    pthread_rwlock_unlock(&g_online.lock);
    return result;
}

int mirv_client_set_heartbeat_param(mirv_session_s* session, uint32_t interval, uint32_t count) {
    const int refused = refuse_call(__func__, session);
    if (refused != 100) return refused;
    uint32_t conn = 0;
    if (!online_connection(session, &conn)) return 105;
    if (conn != 0) sservice_set_heartbeat(conn, interval, count);
    return 100;
}

uint32_t mirv_client_get_connect_version(mirv_session_s* session) {
    if (refuse_call(__func__, session) != 100) return 0;
    pthread_rwlock_rdlock(&g_online.lock);
    const uint32_t version = list_holds(&g_online, session) ? session->version : 0;
    pthread_rwlock_unlock(&g_online.lock);
    return version;
}

uint32_t mirv_client_get_version(void) { return 2; }

uint32_t mirv_client_idle_count(void) {
    pthread_rwlock_rdlock(&g_idle.lock);
    const uint32_t n = g_idle.count;
    pthread_rwlock_unlock(&g_idle.lock);
    return n;
}

uint32_t mirv_client_online_count(void) {
    pthread_rwlock_rdlock(&g_online.lock);
    const uint32_t n = g_online.count;
    pthread_rwlock_unlock(&g_online.lock);
    return n;
}
