#pragma once
// Message thread pool: a fixed set of workers that take received messages
// off the receive path and hand them to one handler. The messages of one
// client stay in order on one worker: a message stays at the head of its
// worker's queue until its handler has returned, and a post for a client
// with a message pending goes to that worker. One pool per process; creating
// and destroying must not overlap posting.
#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "system/list.h"

// Called with the pool's copy of the message (valid during the call).
typedef int (*threadpool_handler_fn)(uint32_t clientid, uint8_t* data, int len, uint8_t type);

struct threadpool_message {
    uint32_t clientid;
    uint64_t queued;  // sys_get_tickcount when posted
    uint8_t type;
    uint8_t* data;  // the pool's copy, or null
    uint32_t len;
};

struct threadpool_worker {
    std::atomic<uint32_t> stop;
    pthread_t thread;
    pthread_mutex_t wake_lock;
    pthread_cond_t wake;
    list_node* queue;  // threadpool_message*, oldest first
    list_node* tail;
    pthread_mutex_t queue_lock;
    threadpool_handler_fn handler;
};

struct threadpool {
    list_node* workers;  // threadpool_worker*, in creation order
    threadpool_handler_fn handler;
};

// 0; -1 a pool exists or no handler; -2 no pool record; -3 no worker record;
// -4 a thread did not start; -5 a worker could not be listed. A count of 0
// or less makes a pool without workers. On failure nothing is left behind.
int messsage_deal_threadpool_create(int workers, threadpool_handler_fn handler);

// 0 (also for a message without data, which is dropped unhandled); -1 no
// pool; -2 no worker; -3 no memory for the copy; -4 no memory for the
// record; -5 not queued.
int messsage_deal_threadpool_post(uint32_t clientid, const uint8_t* data, int len, uint8_t type);

// Stops and joins every worker; messages still queued are released unhandled.
// 0; -1 no pool.
int messsage_deal_threadpool_destroy(void);

// Messages queued at the worker of that index (in creation order), the one in
// its handler included; -1 without a pool or such a worker (tests, statistics).
int messsage_deal_threadpool_queued(int worker);
// True while a destroy has told every worker to stop and waits for them.
bool messsage_deal_threadpool_stopping(void);

// The worker's thread body (argument: its threadpool_worker). Returns 0.
void* threadpool_message_thread(void* worker);

// The age rule for a message of a client without a pending message, fed
// one worker at a time in list order: the first worker with an empty queue
// is taken at once; otherwise the one whose head message is youngest, the
// earlier on ties, and only with an age below 4,294,967,295 ms.
struct threadpool_age_pick {
    int chosen;  // index, -1 while none
    uint64_t bestage;
};
void threadpool_age_pick_init(threadpool_age_pick* pick);
// 1 when worker `index` is taken at once (the walk ends), else 0.
int threadpool_age_pick_step(threadpool_age_pick* pick, int index, int empty, uint64_t head_queued, uint64_t now);

// Handler for the streams service: hands a media message of a client
// connection to that connection's frame delivery. 0 delivered or the client
// is unknown; -1 the client is in error.
int threadpool_deal_message_cb(uint32_t clientid, uint8_t* data, int len, uint8_t type);
