#pragma once
// Request waiters: one record per outstanding request that expects a reply.
// The requester takes a waiter before it sends, writes the waiter's token into
// the request header and waits; the receive path hands every reply with a
// token to mirv_msg_userdata_signal, which finds the busy waiter holding that
// token and copies the reply into the requester's destinations.
//
// The token is a 64-bit sequence value with a random start, fresh for every
// use of a record; replies are matched by value, so a token from the wire is
// never taken for an address, and a late reply to a record that was handed
// out again does not match the new request. 0 means "no waiter".
//
// A waiter also belongs to the session its request went out on, and only a
// reply from that session completes it: tokens are process-wide, so one
// camera could otherwise answer (by guess or by replay) another camera's
// outstanding request. Callers without sessions use session 0.
//
// Records form one process-wide pool and are never freed: a free list and a
// busy list with a mutex each. Whoever needs both takes the busy-list mutex
// first, then the free-list mutex.
#include <pthread.h>

#include <cstdint>

#include "mirv_msg_head.h"

struct mirv_msg_userdata_s;

// Which list holds a record.
enum {
    MIRV_MSG_LIST_NONE = 0,
    MIRV_MSG_LIST_FREE = 1,
    MIRV_MSG_LIST_BUSY = 2,
};

// A doubly linked list of waiter records with its tag, head, count and mutex.
struct mirv_msg_list_s {
    uint32_t tag;
    mirv_msg_userdata_s* head;
    uint32_t count;
    pthread_mutex_t mutex;
};

struct mirv_msg_userdata_s {
    uint32_t list_tag;  // MIRV_MSG_LIST_*
    pthread_cond_t cond;  // the requester waits here, under the busy-list mutex
    uint8_t answered;  // set by the first reply, under the busy-list mutex
    uint64_t token;
    uint64_t session;  // the session whose reply completes it
    mirv_msg_head_s head;  // copy of the reply header; its result is the request's
    mirv_msg_head_s* head_out;  // caller's copy of the reply header, may be null
    uint8_t* buf;  // caller's reply buffer, may be null
    uint32_t* buf_len;  // capacity on entry, bytes copied after the reply; may be null
    uint32_t buf_cap;  // the capacity as given when the waiter was taken
    mirv_msg_userdata_s* next;
    mirv_msg_userdata_s* prev;
};

// Pre-allocates `count` records into the free list (none below 1). Only the
// first call of a process does anything; the pool also works without it,
// taking records on demand. A failed pre-allocation leaves the pool as it was.
void mirv_msg_userdata_init(int count);

// Takes a waiter (from the free list, else newly allocated), remembers the
// destinations, zero-fills buf up to *buf_len when both are given, gives it a
// fresh token and enters it into the busy list. Null when no record can be had.
mirv_msg_userdata_s* mirv_msg_userdata_new(mirv_msg_head_s* head_out, uint8_t* buf, uint32_t* buf_len);
// The same for a request sent on `session`.
mirv_msg_userdata_s* mirv_msg_userdata_new_session(uint64_t session, mirv_msg_head_s* head_out, uint8_t* buf,
                                                   uint32_t* buf_len);

// The token to write into the request header; 0 for a null waiter.
uint64_t mirv_msg_userdata_token(const mirv_msg_userdata_s* waiter);

// Delivers a reply to the busy waiter holding `token`: the header is copied
// into the waiter and head_out, min(capacity, payload_len) payload bytes into
// buf and that count (0 without payload) through buf_len; then the requester
// is woken. Only the first reply counts. A token no busy waiter holds is
// dropped with the warning "found no userdata %p". 0 when delivered, else -1.
int mirv_msg_userdata_signal(uint64_t token, const mirv_msg_head_s* head, const uint8_t* payload,
                             uint32_t payload_len);
// The same for a reply received on `session`: a token held by a waiter of
// another session is dropped with the warning "userdata %p is not of session
// %p" and completes nothing.
int mirv_msg_userdata_signal_session(uint64_t session, uint64_t token, const mirv_msg_head_s* head,
                                     const uint8_t* payload, uint32_t payload_len);

// Waits up to `timeout_ms` for the reply and returns the waiter to the free
// list. Result: the reply header's result field; 114 on time-out; 111 (with
// "found no userdata %p") when the waiter is not busy.
int mirv_msg_userdata_wait_and_free(mirv_msg_userdata_s* waiter, uint32_t timeout_ms);

// Returns a busy waiter to the free list without waiting (the request could
// not be sent).
void mirv_msg_userdata_free(mirv_msg_userdata_s* waiter);

// Counts of both lists, for the debug information and tests; null is ignored.
void mirv_msg_userdata_get_counts(uint32_t* free_count, uint32_t* busy_count);

// List primitives; the caller holds the list's mutex. Entering a record that
// is already in a list logs "node %p (%d) was already in list %p", removing
// one that is not in this list logs "node %p (%d) was not in list %p (%d)";
// both then return -1 and change nothing.
int mirv_msg_list_push(mirv_msg_list_s* list, mirv_msg_userdata_s* node);
int mirv_msg_list_remove(mirv_msg_list_s* list, mirv_msg_userdata_s* node);
// Unlinks and returns the first record, null when empty.
mirv_msg_userdata_s* mirv_msg_list_pop(mirv_msg_list_s* list);
// Walks the list comparing addresses; `node` itself is never read.
bool mirv_msg_list_contains(const mirv_msg_list_s* list, const mirv_msg_userdata_s* node);
// The record holding `token`, null when none does (or for token 0).
mirv_msg_userdata_s* mirv_msg_list_find_token(const mirv_msg_list_s* list, uint64_t token);
