#pragma once
// One camera connection ("rua"); its address is the handle callers hold.
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "send_ring.h"
#include "utl_thread/utl_thread.h"

namespace tolvan {

enum { TOLV_LIST_NONE = 0, TOLV_LIST_IDLE = 1, TOLV_LIST_ACTIVE = 2 };

struct tolv_rua_s {
    // list membership (guarded by the owning list's mutex)
    int list_tag = TOLV_LIST_NONE;
    tolv_rua_s* prev = nullptr;
    tolv_rua_s* next = nullptr;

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

// Doubly linked list with a tag, a count and its own mutex.
struct tolv_rua_list_s {
    explicit tolv_rua_list_s(int t) : tag(t) {}
    int tag;
    tolv_rua_s* head = nullptr;
    int count = 0;
    std::mutex mutex;

    // The caller holds `mutex`. False (with a warning) when already in / not in the list.
    bool push(tolv_rua_s* r);
    bool remove(tolv_rua_s* r);
    tolv_rua_s* pop_front();
    // Compares addresses only: a handle is never dereferenced before it is found.
    bool contains(const void* r) const;
};

// "rua %p (%s, %d, %d)" prefix arguments.
#define RUA_FMT "rua %p (%s, %d, %d) "
#define RUA_ARGS(r) static_cast<void*>(r), (r)->ip, (r)->channel, (r)->sock.load()

}  // namespace tolvan
