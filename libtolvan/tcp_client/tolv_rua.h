#pragma once
// One camera connection ("rua"). Records are pooled; the handle callers hold
// is the record's address marked with its generation, which changes each
// time the record is handed out, so a handle kept after its connection went
// never reaches a later connection of the same record.
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ostrel/tagged_list.h"
#include "send_ring.h"
#include "tolvan_sdk.h"
#include "utl_thread/utl_thread.h"

namespace tolvan {

enum { TOLV_LIST_NONE = 0, TOLV_LIST_IDLE = 1, TOLV_LIST_ACTIVE = 2 };

struct tolv_rua_s {
    // list membership (guarded by the owning list's mutex)
    uint32_t list_tag = TOLV_LIST_NONE;
    tolv_rua_s* prev = nullptr;
    tolv_rua_s* next = nullptr;
    // The use the current handle names; changed by each connect, kept by clear().
    std::atomic<uint16_t> generation{0};

    std::atomic<int> sock{-1};  // written by the main thread under sock_mutex
    std::mutex sock_mutex;
    char ip[16] = {};
    int port = 0;
    int channel = 0;
    // Replaceable credentials, guarded by the active-list mutex.
    std::string user;
    std::string pwd;
    std::atomic<int> media_mask{0};
    std::vector<uint8_t> login_buf;  // 64-byte login body + user data
    void* user_ctx = nullptr;

    std::unique_ptr<tolv_send_ring_s> ring;
    int send_buf_size = 0;
    std::vector<uint8_t> recv_buf;  // recv_buf_size + 1
    int recv_buf_size = 0;
    std::unique_ptr<utl_sem> send_sem;

    int connect_timeout_ms = 5000;
    std::atomic<int> media_timeout_ms{10000};
    std::atomic<int> keepalive_answer{0};
    pthread_t send_thread{};
    bool send_thread_started = false;
    std::atomic<int> send_running{0};
    std::atomic<int> send_broken{0};

    std::atomic<int> state{0};
    std::atomic<int> destroy{0};
    std::atomic<int> silent{0};  // ended by the client's stop: no more callbacks

    // Clears everything a new connection must not inherit; wipes the password.
    void clear();
};

// The handle of the record's current use.
inline TOLVAN_HANDLE tolv_handle_of(const tolv_rua_s* r) { return ostrel::record_handle<void>(r); }

// Doubly linked list with a tag, a count and its own mutex.
struct tolv_rua_list_s : ostrel::TaggedList<tolv_rua_s> {
    explicit tolv_rua_list_s(uint32_t t) : TaggedList(t) {}
    std::mutex mutex;

    // The caller holds `mutex`. False (with a warning) when already in / not in the list.
    bool push(tolv_rua_s* r);
    bool remove(tolv_rua_s* r);
    tolv_rua_s* pop_front();
};

// "rua %p (%s, %d, %d)" prefix arguments.
#define RUA_FMT "rua %p (%s, %d, %d) "
#define RUA_ARGS(r) static_cast<void*>(r), (r)->ip, (r)->channel, (r)->sock.load()

}  // namespace tolvan
