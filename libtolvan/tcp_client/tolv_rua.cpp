#include "tolv_rua.h"

#include "common/utl_log.h"

namespace tolvan {

namespace {
const char* const TAG = "TC";

void wipe(std::string& s) {
    volatile char* p = s.empty() ? nullptr : &s[0];
    for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
    s.clear();
}
}  // namespace

void tolv_rua_s::clear() {
    sock = -1;
    ip[0] = '\0';
    port = 0;
    channel = 0;
    wipe(user);
    wipe(pwd);
    media_mask = 0;
    for (auto& b : login_buf) b = 0;
    login_buf.clear();
    login_buf.shrink_to_fit();
    user_ctx = nullptr;
    ring.reset();
    send_buf_size = 0;
    recv_buf.clear();
    recv_buf.shrink_to_fit();
    recv_buf_size = 0;
    send_sem.reset();
    connect_timeout_ms = 5000;
    media_timeout_ms = 10000;
    keepalive_answer = 0;
    send_thread = pthread_t{};
    send_thread_started = false;
    send_running = 0;
    send_broken = 0;
    state = 0;
    destroy = 0;
    silent = 0;
}

bool tolv_rua_list_s::contains(const void* r) const {
    for (const tolv_rua_s* p = head; p; p = p->next)
        if (p == r) return true;
    return false;
}

bool tolv_rua_list_s::push(tolv_rua_s* r) {
    if (r->list_tag != TOLV_LIST_NONE || contains(r)) {
        TLOGW(TAG, "node %p (%d) was already in list %p (%d)", static_cast<void*>(r), r->list_tag,
              static_cast<void*>(this), tag);
        return false;
    }
    r->prev = nullptr;
    r->next = head;
    if (head) head->prev = r;
    head = r;
    r->list_tag = tag;
    ++count;
    return true;
}

bool tolv_rua_list_s::remove(tolv_rua_s* r) {
    if (r->list_tag != tag || !contains(r)) {
        TLOGW(TAG, "node %p (%d) was not in list %p (%d)", static_cast<void*>(r), r->list_tag,
              static_cast<void*>(this), tag);
        return false;
    }
    if (r->prev) r->prev->next = r->next;
    else head = r->next;
    if (r->next) r->next->prev = r->prev;
    r->prev = r->next = nullptr;
    r->list_tag = TOLV_LIST_NONE;
    --count;
    return true;
}

tolv_rua_s* tolv_rua_list_s::pop_front() {
    tolv_rua_s* r = head;
    if (r) remove(r);
    return r;
}

}  // namespace tolvan
