#include "streams_service_app/message_deal_threadpool.h"

#include <cstring>
#include <new>

#include "streams_service_app/ss_node.h"
#include "system/platform_os.h"
#include "system/platform_system.h"
#include "utl_thread.h"

namespace {

std::atomic<threadpool*> g_pool{nullptr};
std::atomic<bool> g_stopping{false};

const uint32_t kWaitMs = 20;
const uint64_t kNoAge = 4294967295ULL;

void freeMessage(threadpool_message* m) {
    if (!m) return;
    ssystem_free(m->data);
    ssystem_free(m);
}

bool holdsClient(threadpool_worker* w, uint32_t clientid) {
    bool found = false;
    utl_mutex_lock(&w->queue_lock);
    for (list_node* n = w->queue; n && !found; n = n->next)
        found = static_cast<threadpool_message*>(n->data)->clientid == clientid;
    utl_mutex_unlock(&w->queue_lock);
    return found;
}

// Affinity first (the last worker holding the client wins), then age.
threadpool_worker* pickWorker(threadpool* pool, uint32_t clientid) {
    threadpool_worker* chosen = nullptr;
    for (list_node* n = pool->workers; n; n = n->next) {
        threadpool_worker* w = static_cast<threadpool_worker*>(n->data);
        if (holdsClient(w, clientid)) chosen = w;
    }
    if (chosen) return chosen;

    const uint64_t now = sys_get_tickcount();
    threadpool_age_pick pick;
    threadpool_age_pick_init(&pick);
    int index = 0;
    for (list_node* n = pool->workers; n; n = n->next, ++index) {
        threadpool_worker* w = static_cast<threadpool_worker*>(n->data);
        utl_mutex_lock(&w->queue_lock);
        const int empty = w->queue == nullptr;
        const uint64_t head = empty ? 0 : static_cast<threadpool_message*>(w->queue->data)->queued;
        utl_mutex_unlock(&w->queue_lock);
        if (threadpool_age_pick_step(&pick, index, empty, head, now)) {
            chosen = w;
            break;
        }
        if (pick.chosen == index) chosen = w;
    }
    return chosen;
}

// Stops a worker whose thread runs and frees its record. The thread releases
// its queue, mutexes and condition on its way out.
void stopWorker(threadpool_worker* w) {
    w->stop.store(1);
    utl_thread_join(w->thread);
    w->~threadpool_worker();
    ssystem_free(w);
}

void stopAll(threadpool* pool) {
    // Every worker is told first, so that none takes another message while
    // an earlier one is being joined.
    for (list_node* n = pool->workers; n; n = n->next) static_cast<threadpool_worker*>(n->data)->stop.store(1);
    g_stopping.store(true);
    for (list_node* n = pool->workers; n; n = n->next) stopWorker(static_cast<threadpool_worker*>(n->data));
    g_stopping.store(false);
    list_destroy(&pool->workers);
    ssystem_free(pool);
}

threadpool_worker* newWorker(threadpool_handler_fn handler) {
    void* mem = ssystem_malloc(sizeof(threadpool_worker));
    if (!mem) return nullptr;
    std::memset(mem, 0, sizeof(threadpool_worker));
    threadpool_worker* w = new (mem) threadpool_worker();
    w->stop.store(0);
    w->queue = nullptr;
    w->tail = nullptr;
    w->handler = handler;
    utl_mutex_init(&w->wake_lock);
    utl_mutex_init(&w->queue_lock);
    utl_cond_init(&w->wake);
    return w;
}

// For a worker whose thread never ran.
void discardWorker(threadpool_worker* w) {
    utl_cond_destroy(&w->wake);
    utl_mutex_destroy(&w->queue_lock);
    utl_mutex_destroy(&w->wake_lock);
    w->~threadpool_worker();
    ssystem_free(w);
}

void drain(threadpool_worker* w) {
    while (!w->stop.load()) {
        utl_mutex_lock(&w->queue_lock);
        if (!w->queue) {
            utl_mutex_unlock(&w->queue_lock);
            return;
        }
        // The head stays queued while its handler runs: posts for the same
        // client keep coming to this worker meanwhile.
        const threadpool_message head = *static_cast<threadpool_message*>(w->queue->data);
        utl_mutex_unlock(&w->queue_lock);

        if (head.data && head.len > 0)
            w->handler(head.clientid, head.data, static_cast<int>(head.len), head.type);

        utl_mutex_lock(&w->queue_lock);
        threadpool_message* done = static_cast<threadpool_message*>(w->queue->data);
        list_remove(&w->queue, w->queue);
        if (!w->queue) w->tail = nullptr;
        utl_mutex_unlock(&w->queue_lock);
        freeMessage(done);
    }
}

}  // namespace

void threadpool_age_pick_init(threadpool_age_pick* pick) {
    pick->chosen = -1;
    pick->bestage = kNoAge;
}

int threadpool_age_pick_step(threadpool_age_pick* pick, int index, int empty, uint64_t head_queued, uint64_t now) {
    if (empty) {
        pick->chosen = index;
        return 1;
    }
    const uint64_t age = now > head_queued ? now - head_queued : 0;
    if (age < pick->bestage) {
        pick->bestage = age;
        pick->chosen = index;
    }
    return 0;
}

int messsage_deal_threadpool_create(int workers, threadpool_handler_fn handler) {
    if (g_pool.load() || !handler) return -1;
    threadpool* pool = static_cast<threadpool*>(ssystem_malloc(sizeof(threadpool)));
    if (!pool) return -2;
    pool->workers = nullptr;
    pool->handler = handler;

    for (int i = 0; i < workers; ++i) {
        threadpool_worker* w = newWorker(handler);
        if (!w) {
            SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "ssystem_malloc err\n");
            stopAll(pool);
            return -3;
        }
        if (utl_thread_create(&w->thread, threadpool_message_thread, w, 0) != 0) {
            SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "pthread_create err\n");
            discardWorker(w);
            stopAll(pool);
            return -4;
        }
        list_node* added = pool->workers ? list_insert_end(pool->workers, w) : list_create(w);
        if (!added) {
            SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "list_create list_insert_end err\n");
            stopWorker(w);
            stopAll(pool);
            return -5;
        }
        if (!pool->workers) pool->workers = added;
    }
    threadpool* none = nullptr;
    if (!g_pool.compare_exchange_strong(none, pool)) {
        stopAll(pool);
        return -1;
    }
    return 0;
}

int messsage_deal_threadpool_post(uint32_t clientid, const uint8_t* data, int len, uint8_t type) {
    threadpool* pool = g_pool.load();
    if (!pool) return -1;
    threadpool_worker* w = pickWorker(pool, clientid);
    if (!w) return -2;

    uint8_t* copy = nullptr;
    uint32_t copylen = 0;
    if (data && len >= 1) {
        copy = static_cast<uint8_t*>(ssystem_malloc(static_cast<size_t>(len)));
        if (!copy) return -3;
        std::memcpy(copy, data, static_cast<size_t>(len));
        copylen = static_cast<uint32_t>(len);
    }
    threadpool_message* m = static_cast<threadpool_message*>(ssystem_malloc(sizeof(threadpool_message)));
    if (!m) {
        ssystem_free(copy);
        return -4;
    }
    m->clientid = clientid;
    m->queued = sys_get_tickcount();
    m->type = type;
    m->data = copy;
    m->len = copylen;

    utl_mutex_lock(&w->queue_lock);
    list_node* added = w->queue ? list_insert_after(w->tail, m) : list_create(m);
    if (added) {
        if (!w->queue) w->queue = added;
        w->tail = added;
    }
    utl_mutex_unlock(&w->queue_lock);
    if (!added) {
        freeMessage(m);
        return -5;
    }

    utl_mutex_lock(&w->wake_lock);
    utl_cond_signal(&w->wake);
    utl_mutex_unlock(&w->wake_lock);
    return 0;
}

int messsage_deal_threadpool_destroy(void) {
    threadpool* pool = g_pool.exchange(nullptr);
    if (!pool) return -1;
    stopAll(pool);
    return 0;
}

int messsage_deal_threadpool_queued(int worker) {
    threadpool* pool = g_pool.load();
    if (!pool || worker < 0) return -1;
    list_node* n = pool->workers;
    for (int i = 0; n && i < worker; ++i) n = n->next;
    if (!n) return -1;
    threadpool_worker* w = static_cast<threadpool_worker*>(n->data);
    int count = 0;
    utl_mutex_lock(&w->queue_lock);
    for (list_node* m = w->queue; m; m = m->next) ++count;
    utl_mutex_unlock(&w->queue_lock);
    return count;
}

bool messsage_deal_threadpool_stopping(void) { return g_stopping.load(); }

void* threadpool_message_thread(void* arg) {
    threadpool_worker* w = static_cast<threadpool_worker*>(arg);
    if (!w) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "threadpool_message_thread err\n");
        return nullptr;
    }
    SSYSTEM_LOG(SSYSTEM_LOG_INFO, "threadpool_message_thread in\n");
    while (!w->stop.load()) {
        utl_mutex_lock(&w->wake_lock);
        // Checked under the wake lock: a post that lands after this look
        // signals while we wait, so no wake-up is lost.
        utl_mutex_lock(&w->queue_lock);
        const bool idle = w->queue == nullptr;
        utl_mutex_unlock(&w->queue_lock);
        if (idle) utl_cond_timedwait(&w->wake, &w->wake_lock, kWaitMs);
        utl_mutex_unlock(&w->wake_lock);
        drain(w);
    }
    SSYSTEM_LOG(SSYSTEM_LOG_INFO, "threadpool_message_thread a exit\n");
    utl_mutex_lock(&w->queue_lock);
    while (w->queue) {
        freeMessage(static_cast<threadpool_message*>(w->queue->data));
        list_remove(&w->queue, w->queue);
    }
    w->tail = nullptr;
    utl_mutex_unlock(&w->queue_lock);
    utl_cond_destroy(&w->wake);
    utl_mutex_destroy(&w->queue_lock);
    utl_mutex_destroy(&w->wake_lock);
    SSYSTEM_LOG(SSYSTEM_LOG_INFO, "threadpool_message_thread b exit\n");
    return nullptr;
}

int threadpool_deal_message_cb(uint32_t clientid, uint8_t* data, int len, uint8_t type) {
    tree_node* node = sservice_find_node(clientid);
    if (!node) return 0;
    int rc = 0;
    const int errtype = tree_node_get_errtype(node);
    if (errtype != 0) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "clientnodeid = %u errtype = %d\n", clientid, errtype);
        rc = -1;
    } else if (len > 0) {
        avframe_deal_callback(nullptr, node, data, static_cast<uint32_t>(len), type);
    }
    tree_node_unref(node);
    return rc;
}
