#include "tolv_rua.h"

#include "common/utl_log.h"
#include "common/utl_wipe.h"

namespace tolvan {

namespace {
const char* const TAG = "TC";
}  // namespace

void tolv_rua_s::clear() {
    sock = -1;
    ip[0] = '\0';
    port = 0;
    channel = 0;
    wipe(user);
    wipe(pwd);
    media_mask = 0;
    wipe(login_buf.data(), login_buf.size());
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
    state = TOLVAN_STATE_CONNECTING;
    destroy = 0;
    silent = 0;
}

bool tolv_rua_list_s::push(tolv_rua_s* r) {
    if (push_front(r) == ostrel::ListChange::Done) return true;
    TLOGW(TAG, "node %p (%d) was already in list %p (%d)", static_cast<void*>(r), static_cast<int>(r->list_tag),
          static_cast<void*>(this), static_cast<int>(tag));
    return false;
}

bool tolv_rua_list_s::remove(tolv_rua_s* r) {
    if (TaggedList::remove(r) == ostrel::ListChange::Done) return true;
    TLOGW(TAG, "node %p (%d) was not in list %p (%d)", static_cast<void*>(r), static_cast<int>(r->list_tag),
          static_cast<void*>(this), static_cast<int>(tag));
    return false;
}

tolv_rua_s* tolv_rua_list_s::pop_front() {
    tolv_rua_s* r = head;
    if (r) remove(r);
    return r;
}

}  // namespace tolvan
