#include "tolv_waiter.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <random>

#include "common/utl_log.h"
#include "tcp_client/tcp_client.h"
#include "tolv_msg.h"
#include "utl_thread/utl_thread.h"

namespace tolvan {

namespace {

const char* const TAG = "TOLVAN";

pthread_mutex_t g_mutex = PTHREAD_MUTEX_INITIALIZER;
tolv_msg_userdata_s* g_head = nullptr;
int g_count = 0;
uint64_t g_nextCookie = 0;  // guarded by g_mutex

uint64_t nextCookie() {
    if (g_nextCookie == 0) {
        std::random_device rd;
        g_nextCookie = (uint64_t(rd()) << 32) | rd();
    }
    uint64_t c = g_nextCookie++;
    if (c == 0) c = g_nextCookie++;
    return c;
}

void unlink(tolv_msg_userdata_s* w) {
    if (w->prev) w->prev->next = w->next;
    else g_head = w->next;
    if (w->next) w->next->prev = w->prev;
    w->prev = w->next = nullptr;
    --g_count;
}

bool inList(const tolv_msg_userdata_s* w) {
    for (tolv_msg_userdata_s* p = g_head; p; p = p->next)
        if (p == w) return true;
    return false;
}

}  // namespace

tolv_msg_userdata_s* tolv_waiter_enter() {
    tolv_msg_userdata_s* w = new (std::nothrow) tolv_msg_userdata_s;
    if (!w) return nullptr;
    utl_thread_cond_init(&w->cond);
    pthread_mutex_lock(&g_mutex);
    w->cookie = nextCookie();
    w->next = g_head;
    if (g_head) g_head->prev = w;
    g_head = w;
    ++g_count;
    pthread_mutex_unlock(&g_mutex);
    return w;
}

void tolv_waiter_leave(tolv_msg_userdata_s* w) {
    pthread_mutex_lock(&g_mutex);
    if (inList(w)) unlink(w);
    pthread_mutex_unlock(&g_mutex);
}

void tolv_waiter_free(tolv_msg_userdata_s* w) {
    if (!w) return;
    pthread_cond_destroy(&w->cond);
    std::free(w->body);
    delete w;
}

bool tolv_waiter_wait(tolv_msg_userdata_s* w, int timeout_ms) {
    int64_t deadline = utl_tick_ms() + timeout_ms;
    pthread_mutex_lock(&g_mutex);
    while (!w->answered && !w->released) {
        int64_t left = deadline - utl_tick_ms();
        if (left <= 0) break;
        utl_thread_cond_timedwait(&w->cond, &g_mutex, static_cast<int>(left));
    }
    bool answered = w->answered;
    pthread_mutex_unlock(&g_mutex);
    return answered;
}

tolv_fill_result tolv_waiter_answer(uint64_t cookie, const tolv_msg_head_s& head, const uint8_t* body,
                                    uint32_t len) {
    tolv_fill_result result = TOLV_FILL_NOT_FOUND;
    pthread_mutex_lock(&g_mutex);
    for (tolv_msg_userdata_s* w = g_head; w; w = w->next) {
        if (w->cookie != cookie) continue;
        if (w->answered) break;  // a duplicate reply changes nothing
        result = TOLV_FILL_OK;
        if (body && len > 0) {
            // One byte more than the body for the terminating zero.
            uint8_t* copy = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(len) + 1));
            if (!copy) {
                result = TOLV_FILL_NO_MEMORY;
                break;
            }
            std::memcpy(copy, body, len);
            copy[len] = 0;
            w->body = copy;
            w->body_len = len;
        }
        w->rsp = head;
        w->answered = true;
        pthread_cond_signal(&w->cond);
        break;
    }
    pthread_mutex_unlock(&g_mutex);
    return result;
}

int tolv_waiter_count() {
    pthread_mutex_lock(&g_mutex);
    int n = g_count;
    pthread_mutex_unlock(&g_mutex);
    return n;
}

void tolv_waiters_release_all() {
    pthread_mutex_lock(&g_mutex);
    while (tolv_msg_userdata_s* w = g_head) {
        unlink(w);
        w->released = true;
        pthread_cond_signal(&w->cond);
    }
    pthread_mutex_unlock(&g_mutex);
}

int _send_req_recv_rsp(void* handle, uint8_t major, uint8_t minor, uint32_t param, const void* body, int len,
                       tolv_msg_userdata_s** out, int timeout_ms) {
    if (out) *out = nullptr;
    tolv_msg_userdata_s* w = nullptr;
    if (timeout_ms > 0) {
        w = tolv_waiter_enter();
        if (!w) return 110;
    }
    tolv_msg_head_s head = tolv_msg_head(major, minor, param, w ? w->cookie : 0);
    int rc = tcp_client_send_data(handle, &head, body, len);
    if (rc != 100 || !w) {
        if (w) {
            tolv_waiter_leave(w);
            tolv_waiter_free(w);
        }
        return rc;
    }
    bool answered = tolv_waiter_wait(w, timeout_ms);
    tolv_waiter_leave(w);
    uint16_t word = tolv_cmd_word(head);
    if (!answered) {
        TLOGE(TAG, "handle %p req %x recv no response", handle, word);
        tolv_waiter_free(w);
        return 108;
    }
    if (w->rsp.result != 100) TLOGE(TAG, "handle %p req %x recv response %d", handle, word, w->rsp.result);
    if (out) *out = w;
    else tolv_waiter_free(w);
    return 100;
}

}  // namespace tolvan
