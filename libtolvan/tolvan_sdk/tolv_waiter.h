#pragma once
// Request waiters: one per outstanding request that expects a reply, in one
// process-wide list. A waiter is found by its cookie, a 64-bit sequence value
// with a random start; a received cookie is only ever compared.
#include <pthread.h>

#include <cstdint>

#include "tolvan_sdk.h"

namespace tolvan {

struct tolv_msg_userdata_s {
    pthread_cond_t cond;
    bool answered = false;
    bool released = false;  // the library stopped; the wait ends unanswered
    uint64_t cookie = 0;
    tolv_msg_head_s rsp{};   // copy of the reply's header
    uint8_t* body = nullptr;  // reply body + a zero byte; null without a body
    uint32_t body_len = 0;
    tolv_msg_userdata_s* prev = nullptr;
    tolv_msg_userdata_s* next = nullptr;
};

// Allocates a waiter with a fresh cookie and enters it; null when out of memory.
tolv_msg_userdata_s* tolv_waiter_enter();
// Takes the waiter out of the list (no-op when already out).
void tolv_waiter_leave(tolv_msg_userdata_s* w);
// Frees a waiter that has left the list, with its body.
void tolv_waiter_free(tolv_msg_userdata_s* w);
// Waits until answered or `timeout_ms` passed; true when answered.
bool tolv_waiter_wait(tolv_msg_userdata_s* w, int timeout_ms);

enum tolv_fill_result { TOLV_FILL_OK, TOLV_FILL_NOT_FOUND, TOLV_FILL_NO_MEMORY };
// Hands a reply to the waiter whose cookie it carries.
tolv_fill_result tolv_waiter_answer(uint64_t cookie, const tolv_msg_head_s& head, const uint8_t* body, uint32_t len);

int tolv_waiter_count();
// Library release: takes every waiter out of the list and wakes its thread,
// which ends its wait unanswered and frees the waiter itself (a request still
// waiting must not find its waiter freed under it).
void tolv_waiters_release_all();

// TCP request: queues the message and, with a time-out above 0, waits for
// the reply. 100 with the reply in *out (the caller frees it), or a failure.
int _send_req_recv_rsp(void* handle, uint8_t major, uint8_t minor, uint32_t param, const void* body, int len,
                       tolv_msg_userdata_s** out, int timeout_ms);

// LAN request to a peer: fixed 5000 ms wait; bodies above 1360 bytes are refused.
int _lan_send_req_recv_rsp(const tolv_lan_peer_s* peer, uint8_t major, uint8_t minor, uint32_t param,
                           const void* body, int len, tolv_msg_userdata_s** out);

}  // namespace tolvan
