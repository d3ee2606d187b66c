// The process-wide pool of request waiters.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "mirv_common.h"
#include "utl_log.h"
#include "utl_random.h"
#include "utl_thread.h"
#include "utl_time.h"

namespace {

// Statically initialised, so the pool serves requests even before
// mirv_msg_userdata_init has run.
mirv_msg_list_s g_free = {MIRV_MSG_LIST_FREE, nullptr, 0, PTHREAD_MUTEX_INITIALIZER};
mirv_msg_list_s g_busy = {MIRV_MSG_LIST_BUSY, nullptr, 0, PTHREAD_MUTEX_INITIALIZER};

std::atomic_flag g_initialized = ATOMIC_FLAG_INIT;

// Next token; both guarded by g_busy.mutex.
uint64_t g_next_token = 0;
bool g_token_started = false;

// Called with g_busy.mutex held. The random start keeps tokens of this run
// apart from those of earlier runs that a device may still answer.
uint64_t takeToken() {
    if (!g_token_started) {
        uint64_t start = 0;
        if (utl_random_bytes(&start, sizeof start) != 0)
            start = utl_get_time_us() ^ reinterpret_cast<uintptr_t>(&g_busy);
        g_next_token = start;
        g_token_started = true;
    }
    uint64_t token = g_next_token++;
    if (token == 0) token = g_next_token++;  // 0 means "no waiter" on the wire
    return token;
}

void warnNoUserdata(const void* identity) {
    UTL_LOG(UTL_LOG_WARN, "MIRV_COM", "found no userdata %p", identity);
}

// Called with g_busy.mutex held, on a record just taken out of the busy list.
void returnToFreeList(mirv_msg_userdata_s* waiter) {
    utl_cond_destroy(&waiter->cond);
    utl_mutex_lock(&g_free.mutex);
    mirv_msg_list_push(&g_free, waiter);
    utl_mutex_unlock(&g_free.mutex);
}

}  // namespace

void mirv_msg_userdata_init(int count) {
    if (g_initialized.test_and_set()) return;
    if (count < 1) return;
    auto* block = static_cast<mirv_msg_userdata_s*>(std::calloc(static_cast<size_t>(count), sizeof(mirv_msg_userdata_s)));
    if (!block) return;  // records then come on demand
    utl_mutex_lock(&g_free.mutex);
    for (int i = 0; i < count; ++i) mirv_msg_list_push(&g_free, &block[i]);
    utl_mutex_unlock(&g_free.mutex);
}

mirv_msg_userdata_s* mirv_msg_userdata_new(mirv_msg_head_s* head_out, uint8_t* buf, uint32_t* buf_len) {
    return mirv_msg_userdata_new_session(0, head_out, buf, buf_len);
}

mirv_msg_userdata_s* mirv_msg_userdata_new_session(uint64_t session, mirv_msg_head_s* head_out, uint8_t* buf,
                                                   uint32_t* buf_len) {
    utl_mutex_lock(&g_free.mutex);
    mirv_msg_userdata_s* waiter = mirv_msg_list_pop(&g_free);
    utl_mutex_unlock(&g_free.mutex);
    if (!waiter) {
        waiter = static_cast<mirv_msg_userdata_s*>(std::calloc(1, sizeof(mirv_msg_userdata_s)));
        if (!waiter) return nullptr;
    }
    std::memset(waiter, 0, sizeof *waiter);
    if (utl_cond_init(&waiter->cond) != 0) {
        utl_mutex_lock(&g_free.mutex);
        mirv_msg_list_push(&g_free, waiter);
        utl_mutex_unlock(&g_free.mutex);
        return nullptr;
    }
    waiter->session = session;
    waiter->head_out = head_out;
    waiter->buf = buf;
    waiter->buf_len = buf_len;
    if (buf && buf_len) {
        waiter->buf_cap = *buf_len;
        std::memset(buf, 0, *buf_len);
    }
    utl_mutex_lock(&g_busy.mutex);
    waiter->token = takeToken();
    mirv_msg_list_push(&g_busy, waiter);
    utl_mutex_unlock(&g_busy.mutex);
    return waiter;
}

uint64_t mirv_msg_userdata_token(const mirv_msg_userdata_s* waiter) { return waiter ? waiter->token : 0; }

int mirv_msg_userdata_signal(uint64_t token, const mirv_msg_head_s* head, const uint8_t* payload,
                             uint32_t payload_len) {
    return mirv_msg_userdata_signal_session(0, token, head, payload, payload_len);
}

int mirv_msg_userdata_signal_session(uint64_t session, uint64_t token, const mirv_msg_head_s* head,
                                     const uint8_t* payload, uint32_t payload_len) {
    if (!head) return -1;
    utl_mutex_lock(&g_busy.mutex);
    mirv_msg_userdata_s* waiter = mirv_msg_list_find_token(&g_busy, token);
    if (waiter && waiter->session != session) {
        utl_mutex_unlock(&g_busy.mutex);
        UTL_LOG(UTL_LOG_WARN, "MIRV_COM", "userdata %p is not of session %p",
                reinterpret_cast<const void*>(static_cast<uintptr_t>(token)),
                reinterpret_cast<const void*>(static_cast<uintptr_t>(session)));
        return -1;
    }
    // A duplicate reply would change what the woken requester reads; the first one counts.
    if (!waiter || waiter->answered) {
        utl_mutex_unlock(&g_busy.mutex);
        warnNoUserdata(reinterpret_cast<const void*>(static_cast<uintptr_t>(token)));
        return -1;
    }
    std::memcpy(&waiter->head, head, sizeof waiter->head);
    if (waiter->head_out) std::memcpy(waiter->head_out, head, sizeof *waiter->head_out);
    if (waiter->buf && waiter->buf_len) {
        uint32_t n = payload ? (payload_len < waiter->buf_cap ? payload_len : waiter->buf_cap) : 0;
        if (n) std::memcpy(waiter->buf, payload, n);
        *waiter->buf_len = n;
    }
    waiter->answered = 1;
    utl_cond_signal(&waiter->cond);
    utl_mutex_unlock(&g_busy.mutex);
    return 0;
}

int mirv_msg_userdata_wait_and_free(mirv_msg_userdata_s* waiter, uint32_t timeout_ms) {
    utl_mutex_lock(&g_busy.mutex);
    if (!waiter || !mirv_msg_list_contains(&g_busy, waiter)) {
        utl_mutex_unlock(&g_busy.mutex);
        warnNoUserdata(waiter);
        return MIRV_COM_INVALID_PARAM;
    }
    const uint64_t deadline = utl_get_time_ms() + timeout_ms;
    while (!waiter->answered) {
        const uint64_t now = utl_get_time_ms();
        if (now >= deadline) break;
        utl_cond_timedwait(&waiter->cond, &g_busy.mutex, static_cast<uint32_t>(deadline - now));
    }
    const int result = waiter->answered ? static_cast<int>(waiter->head.result) : MIRV_COM_TIMEOUT;
    mirv_msg_list_remove(&g_busy, waiter);
    returnToFreeList(waiter);
    utl_mutex_unlock(&g_busy.mutex);
    return result;
}

void mirv_msg_userdata_free(mirv_msg_userdata_s* waiter) {
    if (!waiter) return;
    utl_mutex_lock(&g_busy.mutex);
    if (mirv_msg_list_remove(&g_busy, waiter) == 0) returnToFreeList(waiter);
    utl_mutex_unlock(&g_busy.mutex);
}

void mirv_msg_userdata_get_counts(uint32_t* free_count, uint32_t* busy_count) {
    utl_mutex_lock(&g_busy.mutex);
    utl_mutex_lock(&g_free.mutex);
    if (free_count) *free_count = g_free.count;
    if (busy_count) *busy_count = g_busy.count;
    utl_mutex_unlock(&g_free.mutex);
    utl_mutex_unlock(&g_busy.mutex);
}
