#include "mirv_msg.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "utl_log.h"
#include "utl_random.h"
#include "utl_thread.h"

namespace {

const char kTag[] = "MIRV_COM";

struct mirv_msg_list {
    uint32_t tag;
    mirv_msg_userdata_s* head;
    uint32_t count;
    pthread_mutex_t mutex;
};

// Lock order: busy list, then free list; nothing takes them the other way.
mirv_msg_list g_free{MIRV_LIST_FREE, nullptr, 0, PTHREAD_MUTEX_INITIALIZER};
mirv_msg_list g_busy{MIRV_LIST_BUSY, nullptr, 0, PTHREAD_MUTEX_INITIALIZER};
std::atomic<bool> g_initialised{false};

// Tokens are a sequence from a random start: unique among all requests of the
// process, so a late reply never matches a later request on the same record.
std::atomic<uint64_t> g_next_token{0};
pthread_once_t g_token_once = PTHREAD_ONCE_INIT;

void seed_tokens() {
    uint64_t start = 0;
    if (utl_random_bytes(&start, sizeof start) != 0) start = static_cast<uint64_t>(time(nullptr)) << 20;
    g_next_token.store(start);
}

uint64_t take_token() {
    pthread_once(&g_token_once, seed_tokens);
    uint64_t token = g_next_token.fetch_add(1);
    while (token == 0) token = g_next_token.fetch_add(1);  // 0 means "no reply awaited"
    return token;
}

// Under the list's mutex.
void list_push(mirv_msg_list* list, mirv_msg_userdata_s* node) {
    if (node->list_tag == list->tag) {
        UTL_LOG(UTL_LOG_WARN, kTag, "node %p (%d) was already in list %p", static_cast<void*>(node),
                static_cast<int>(node->list_tag), static_cast<void*>(list));
        return;
    }
    node->prev = nullptr;
    node->next = list->head;
    if (list->head != nullptr) list->head->prev = node;
    list->head = node;
    node->list_tag = list->tag;
    ++list->count;
}

void list_remove(mirv_msg_list* list, mirv_msg_userdata_s* node) {
    if (node->list_tag != list->tag) {
        UTL_LOG(UTL_LOG_WARN, kTag, "node %p (%d) was not in list %p (%d)", static_cast<void*>(node),
                static_cast<int>(node->list_tag), static_cast<void*>(list), static_cast<int>(list->tag));
        return;
    }
    if (node->prev != nullptr)
        node->prev->next = node->next;
    else
        list->head = node->next;
    if (node->next != nullptr) node->next->prev = node->prev;
    node->prev = node->next = nullptr;
    node->list_tag = MIRV_LIST_NONE;
    --list->count;
}

// Under the busy list's mutex: is this record (by address) one of ours in it?
bool busy_holds(const mirv_msg_userdata_s* waiter) {
    for (const mirv_msg_userdata_s* n = g_busy.head; n != nullptr; n = n->next)
        if (n == waiter) return true;
    return false;
}

mirv_msg_userdata_s* busy_find(uint64_t token) {
    for (mirv_msg_userdata_s* n = g_busy.head; n != nullptr; n = n->next)
        if (n->token == token) return n;
    return nullptr;
}

// Under the busy list's mutex: out of the busy list and into the free list.
void retire(mirv_msg_userdata_s* waiter) {
    list_remove(&g_busy, waiter);
    utl_cond_destroy(&waiter->cond);
    waiter->token = 0;
    utl_mutex_lock(&g_free.mutex);
    list_push(&g_free, waiter);
    utl_mutex_unlock(&g_free.mutex);
}

mirv_msg_userdata_s* new_record() {
    void* mem = std::calloc(1, sizeof(mirv_msg_userdata_s));
    return mem != nullptr ? new (mem) mirv_msg_userdata_s() : nullptr;
}

uint64_t now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

}  // namespace

int mirv_check_msg_valid(const void* msg, uint32_t len) {
    if (msg == nullptr || len < MIRV_MSG_HEAD_LEN) {
        UTL_LOG(UTL_LOG_ERROR, kTag, "invalid msg %p-%u", msg, len);
        return 0;
    }
    mirv_msg_head_s head;
    std::memcpy(&head, msg, sizeof head);
    if (head.magic != MIRV_MSG_MAGIC) {
        UTL_LOG(UTL_LOG_ERROR, kTag, "invalid msg flag %x", head.magic);
        return 0;
    }
    if (static_cast<uint64_t>(head.length) + MIRV_MSG_HEAD_LEN != len) {
        UTL_LOG(UTL_LOG_ERROR, kTag, "invalid msg length %d, %u, %u", MIRV_MSG_HEAD_LEN, head.length, len);
        return 0;
    }
    return 1;
}

void mirv_msg_userdata_init(int count) {
    if (g_initialised.exchange(true)) return;
    utl_mutex_lock(&g_free.mutex);
    for (int i = 0; i < count; ++i) {
        mirv_msg_userdata_s* waiter = new_record();
        if (waiter == nullptr) break;  // records then come on demand
        list_push(&g_free, waiter);
    }
    utl_mutex_unlock(&g_free.mutex);
}

mirv_msg_userdata_s* mirv_msg_userdata_new(mirv_msg_head_s* head_out, uint8_t* buf, uint32_t* buf_len) {
    utl_mutex_lock(&g_free.mutex);
    mirv_msg_userdata_s* waiter = g_free.head;
    if (waiter != nullptr) list_remove(&g_free, waiter);
    utl_mutex_unlock(&g_free.mutex);
    if (waiter == nullptr) waiter = new_record();
    if (waiter == nullptr) return nullptr;
    waiter->answered = 0;
    std::memset(&waiter->reply, 0, sizeof waiter->reply);
    waiter->head_out = head_out;
    waiter->buf = buf;
    waiter->buf_len = buf_len;
    if (buf != nullptr && buf_len != nullptr && *buf_len > 0) std::memset(buf, 0, *buf_len);
    utl_cond_init(&waiter->cond);
    waiter->token = take_token();
    utl_mutex_lock(&g_busy.mutex);
    list_push(&g_busy, waiter);
    utl_mutex_unlock(&g_busy.mutex);
    return waiter;
}

uint64_t mirv_msg_userdata_token(const mirv_msg_userdata_s* waiter) { return waiter != nullptr ? waiter->token : 0; }

void mirv_msg_userdata_signal(uint64_t token, const mirv_msg_head_s* head, const uint8_t* payload, uint32_t len) {
    if (head == nullptr) return;
    utl_mutex_lock(&g_busy.mutex);
    mirv_msg_userdata_s* waiter = token != 0 ? busy_find(token) : nullptr;
    if (waiter == nullptr || waiter->answered != 0) {
        // Timed out, answered already, or never ours.
        UTL_LOG(UTL_LOG_WARN, kTag, "found no userdata %p", reinterpret_cast<void*>(static_cast<uintptr_t>(token)));
        utl_mutex_unlock(&g_busy.mutex);
        return;
    }
    waiter->reply = *head;
    if (waiter->head_out != nullptr) *waiter->head_out = *head;
    if (waiter->buf != nullptr && waiter->buf_len != nullptr) {
        uint32_t n = 0;
        if (payload != nullptr && len > 0) {
            n = len < *waiter->buf_len ? len : *waiter->buf_len;
            std::memcpy(waiter->buf, payload, n);
        }
        *waiter->buf_len = n;
    }
    waiter->answered = 1;
    utl_cond_signal(&waiter->cond);
    utl_mutex_unlock(&g_busy.mutex);
}

uint32_t mirv_msg_userdata_wait_and_free(mirv_msg_userdata_s* waiter, uint32_t timeout_ms) {
    utl_mutex_lock(&g_busy.mutex);
    if (waiter == nullptr || !busy_holds(waiter)) {
        UTL_LOG(UTL_LOG_WARN, kTag, "found no userdata %p", static_cast<void*>(waiter));
        utl_mutex_unlock(&g_busy.mutex);
        return 111;
    }
    // A reply that came before the wait has set the flag already.
    const uint64_t deadline = now_ms() + timeout_ms;
    while (waiter->answered == 0) {
        const uint64_t now = now_ms();
        if (now >= deadline) break;
        utl_cond_timedwait(&waiter->cond, &g_busy.mutex, static_cast<uint32_t>(deadline - now));
    }
    const uint32_t result = waiter->answered != 0 ? waiter->reply.result : 114;
    retire(waiter);
    utl_mutex_unlock(&g_busy.mutex);
    return result;
}

void mirv_msg_userdata_free(mirv_msg_userdata_s* waiter) {
    if (waiter == nullptr) return;
    utl_mutex_lock(&g_busy.mutex);
    if (busy_holds(waiter))
        retire(waiter);
    else
        UTL_LOG(UTL_LOG_WARN, kTag, "found no userdata %p", static_cast<void*>(waiter));
    utl_mutex_unlock(&g_busy.mutex);
}

uint32_t mirv_msg_userdata_free_count(void) {
    utl_mutex_lock(&g_free.mutex);
    const uint32_t n = g_free.count;
    utl_mutex_unlock(&g_free.mutex);
    return n;
}

uint32_t mirv_msg_userdata_busy_count(void) {
    utl_mutex_lock(&g_busy.mutex);
    const uint32_t n = g_busy.count;
    utl_mutex_unlock(&g_busy.mutex);
    return n;
}
