/*
 * Queues outgoing WebSocket frames for one connection and hands them out piece by piece as the
 * socket takes them. A frame passes the channel check, which is built with a traffic-jam test over
 * this same queue, and is then copied with its head into one heap chunk at the tail. The consumer
 * loops over fetching the unsent part of the first chunk and reporting how much went out. List,
 * tail, check and clock are shared under one recursive mutex, so that a locked call may enter
 * another one. Handshake text goes straight to the queue and skips the check.
 */
#include "streams_service/ws/ws_buffer.h"

#include <cstring>

#include "streams_service/ws/ws_parser.h"
#include "system/platform_os.h"
#include "system/platform_system.h"

namespace {

// Holds the buffer's mutex for a scope, so the early returns below cannot leave it locked. Nesting
// on one thread is expected: ws_buffer_indata still holds it when ws_buffer_indata_base takes it
// again.
class Locked {
public:
    explicit Locked(ws_buffer_s* b) : b_(b) { pthread_mutex_lock(&b_->lock); }
    ~Locked() { pthread_mutex_unlock(&b_->lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    ws_buffer_s* b_;
};

uint64_t now(const ws_buffer_s* b) { return b->clock ? b->clock(b->clock_context) : sys_get_tickcount(); }

// The first comparison keeps the unsigned subtraction from wrapping when the clock reads earlier
// than the queue time. A wait of exactly 3000 ms is not old yet, 3001 ms is.
bool isOld(const ws_buffer_chunk_s* c, uint64_t at) {
    return at > c->queued && at - c->queued > WS_BUFFER_OLD_MS;
}

// Reads the length as signed: 0xFFFFFFFF, a -1 passed as uint32_t, counts as 0 and not as 4 GB.
uint32_t positive(uint32_t len) { return static_cast<int32_t>(len) > 0 ? len : 0; }

void freeChunk(ws_buffer_chunk_s* c) {
    ssystem_free(c->bytes);
    ssystem_free(c);
}

}  // namespace

ws_buffer_s* ws_buffer_create(void) {
    ws_buffer_s* b = static_cast<ws_buffer_s*>(ssystem_malloc(sizeof(ws_buffer_s)));
    if (!b) return nullptr;
    // Zeroing leaves an empty list and no clock, which makes now() fall back to sys_get_tickcount.
    std::memset(b, 0, sizeof *b);
    // Comes before the mutex is set up, so the failure path has only the memory to give back.
    b->check = av_channel_buffer_check_create(b, ws_buffer_check_trafficjam);
    if (!b->check) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "av_channel_buffer_check_create err\n");
        ssystem_free(b);
        return nullptr;
    }
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&b->lock, &attr);
    pthread_mutexattr_destroy(&attr);
    return b;
}

// Frees unsent chunks without sending them. No other thread may still use or wait for the buffer,
// because the mutex and the memory holding it go away here.
int ws_buffer_destroy(ws_buffer_s* b) {
    if (!b) return 0;
    pthread_mutex_lock(&b->lock);
    while (b->chunks) {
        freeChunk(static_cast<ws_buffer_chunk_s*>(b->chunks->data));
        list_remove(&b->chunks, b->chunks);
    }
    b->tail = nullptr;
    av_channel_buffer_check_destroy(b->check);
    b->check = nullptr;
    pthread_mutex_unlock(&b->lock);
    pthread_mutex_destroy(&b->lock);
    ssystem_free(b);
    return 0;
}

int ws_buffer_set_clock(ws_buffer_s* b, ws_buffer_clock_fn clock, void* context) {
    if (!b) return -1;
    Locked hold(b);
    // Chunks already queued keep the timestamps of the previous clock, so a switch with a filled
    // queue changes their computed age.
    b->clock = clock;
    b->clock_context = context;
    return 0;
}

int ws_buffer_indata(ws_buffer_s* b, uint8_t channel, uint8_t streamtype, uint8_t framekind, const char* buf1,
                     const char* buf2, const char* buf3, const char* buf4, uint32_t len1, uint32_t len2, uint32_t len3,
                     uint32_t len4, uint32_t opcode) {
    if (!b) return -1;
    const char* bufs[4] = {buf1, buf2, buf3, buf4};
    const uint32_t lens[4] = {len1, len2, len3, len4};
    uint64_t body = 0;
    for (int i = 0; i < 4; ++i)
        if (bufs[i]) body += positive(lens[i]);
    // Keeps head plus body within a signed 32-bit int, since the piece lengths are passed on as
    // int and the check takes a 32-bit size.
    if (body > 0x7FFFFFFFu - WPPARSER_MAX_FRAME_HEAD) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "ws_buffer_indata_base err = %d\n", -1);
        return -3;
    }

    uint8_t head[WPPARSER_MAX_FRAME_HEAD];
    uint32_t headlen = 0;
    // The head is at least two bytes long, so a frame without payload still makes a chunk that is
    // not empty.
    wpparser_pack_frame_head(static_cast<uint32_t>(body), opcode, head, &headlen, 0, nullptr);

    // Held from the check to the append, so no other sender can use up the room the check has just
    // granted.
    Locked hold(b);
    if (av_channel_buffer_check_in(b->check, channel, streamtype, framekind, static_cast<uint32_t>(body) + headlen) !=
        1)
        return -2;
    const char* pieces[WS_BUFFER_PIECES] = {reinterpret_cast<const char*>(head), buf1, buf2, buf3, buf4, nullptr};
    const int plens[WS_BUFFER_PIECES] = {static_cast<int>(headlen),
                                         buf1 ? static_cast<int>(positive(len1)) : 0,
                                         buf2 ? static_cast<int>(positive(len2)) : 0,
                                         buf3 ? static_cast<int>(positive(len3)) : 0,
                                         buf4 ? static_cast<int>(positive(len4)) : 0,
                                         0};
    const int rc = ws_buffer_indata_base(b, pieces, plens);
    if (rc != 0) {
        // The check has already admitted this frame, so it is told that the frame did not reach
        // the queue.
        av_channel_buffer_check_lost(b->check, channel, streamtype, framekind);
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "ws_buffer_indata_base err = %d\n", rc);
        return -3;
    }
    return 0;
}

int ws_buffer_indata_base(ws_buffer_s* b, const char* const pieces[WS_BUFFER_PIECES],
                          const int lens[WS_BUFFER_PIECES]) {
    if (!b || !pieces || !lens) return -1;
    uint64_t total = 0;
    for (int i = 0; i < WS_BUFFER_PIECES; ++i)
        if (pieces[i] && lens[i] > 0) total += static_cast<uint64_t>(lens[i]);
    // An empty chunk would never leave the queue: the write thread stops at
    // a send of 0 bytes.
    if (total == 0 || total > 0xFFFFFFFFu) return -1;

    Locked hold(b);
    char* bytes = static_cast<char*>(ssystem_malloc(total));
    if (!bytes) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "ssystem_malloc err\n");
        return -1;
    }
    ws_buffer_chunk_s* c = static_cast<ws_buffer_chunk_s*>(ssystem_malloc(sizeof(ws_buffer_chunk_s)));
    if (!c) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "ssystem_malloc err\n");
        ssystem_free(bytes);
        return -2;
    }
    // The node goes in before the chunk's fields are filled. That works because the lock stays
    // held until they are set; readers take the same lock.
    list_node* added = b->chunks ? list_insert_after(b->tail, c) : list_create(c);
    if (!added) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "list_create  list_insert_end err\n");
        ssystem_free(bytes);
        ssystem_free(c);
        return -3;
    }
    // The tail is only read while the list is non-empty, so both ends have to be kept in step here
    // and in ws_buffer_send_done.
    if (!b->chunks) b->chunks = added;
    b->tail = added;
    uint32_t at = 0;
    for (int i = 0; i < WS_BUFFER_PIECES; ++i) {
        if (!pieces[i] || lens[i] <= 0) continue;
        std::memcpy(bytes + at, pieces[i], static_cast<size_t>(lens[i]));
        at += static_cast<uint32_t>(lens[i]);
    }
    c->bytes = bytes;
    c->len = at;
    c->sent = 0;
    // Age counts from the moment of queueing, and a partial send does not renew it.
    c->queued = now(b);
    return 0;
}

int ws_buffer_indata_raw(ws_buffer_s* b, const char* bytes, int len) {
    // The remaining entries are zero-initialised, so they are skipped as null pieces.
    const char* pieces[WS_BUFFER_PIECES] = {bytes};
    const int lens[WS_BUFFER_PIECES] = {len};
    return ws_buffer_indata_base(b, pieces, lens);
}

// Walks the queue from the oldest chunk, and an old one decides the result before the budget is
// looked at. With a budget of 1000 and 900 bytes waiting, 99 more bytes give 999 and return 1,
// while 100 more reach 1000 and return -2.
int ws_buffer_check_trafficjam(void* buffer, uint32_t datalen, uint8_t log) {
    ws_buffer_s* b = static_cast<ws_buffer_s*>(buffer);
    if (!b) return -1;
    Locked hold(b);
    const uint64_t at = now(b);
    uint64_t waiting = 0;
    for (list_node* n = b->chunks; n; n = n->next) {
        const ws_buffer_chunk_s* c = static_cast<ws_buffer_chunk_s*>(n->data);
        if (isOld(c, at)) {
            if (log)
                SSYSTEM_LOG(SSYSTEM_LOG_WARN, "ws_buffer_check_trafficjam old timestamp interval = %lld\n",
                            static_cast<long long>(at - c->queued));
            return 0;
        }
        // Counts the whole chunk, including bytes of it that have already been sent.
        waiting += c->len;
    }
    const uint32_t budget = ssystem_get_realconnect_mem_size();
    if (datalen + waiting >= budget) {
        if (log)
            SSYSTEM_LOG(SSYSTEM_LOG_ERROR,
                        "ws_buffer_check_trafficjam over buffer streambufflen = %u waitsnddatalen = %llu datalen = %u\n",
                        budget, static_cast<unsigned long long>(waiting), datalen);
        return -2;
    }
    return 1;
}

int ws_buffer_get_debuginfo(ws_buffer_s* b, uint32_t* budget, uint32_t* waiting, uint8_t* old) {
    if (!b) return -1;
    Locked hold(b);
    const uint64_t at = now(b);
    uint64_t sum = 0;
    uint8_t flag = 0;
    for (list_node* n = b->chunks; n; n = n->next) {
        const ws_buffer_chunk_s* c = static_cast<ws_buffer_chunk_s*>(n->data);
        if (isOld(c, at)) {
            flag = 1;
            break;
        }
        sum += c->len;
    }
    if (budget) *budget = ssystem_get_realconnect_mem_size();
    // The sum is 64 bits wide and is capped, not wrapped, when it does not fit the 32-bit output.
    if (waiting) *waiting = sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(sum);
    if (old) *old = flag;
    return 0;
}

int ws_buffer_get_framecounts(ws_buffer_s* b, av_channel_framecount_s* entries, int capacity, uint32_t* count,
                              uint8_t period) {
    if (!b) return -1;
    Locked hold(b);
    return av_channel_buffer_check_get(b->check, entries, capacity, count, period);
}

// The lock is released on return while the pointer still refers to the queued chunk. Senders only
// append, so they do not move or free these bytes. On null, *len is left untouched.
const char* ws_buffer_get_senddata(ws_buffer_s* b, uint32_t* len) {
    if (!b) return nullptr;
    Locked hold(b);
    if (!b->chunks) return nullptr;
    const ws_buffer_chunk_s* c = static_cast<ws_buffer_chunk_s*>(b->chunks->data);
    if (len) *len = c->len - c->sent;
    return c->bytes + c->sent;
}

int ws_buffer_send_done(ws_buffer_s* b, int sent) {
    if (!b || sent < 0) return -1;
    Locked hold(b);
    if (!b->chunks) return -1;
    ws_buffer_chunk_s* c = static_cast<ws_buffer_chunk_s*>(b->chunks->data);
    const uint32_t left = c->len - c->sent;
    // Clamped so that sent never passes len, which would make the unsent length wrap. For a chunk
    // of 100 with 60 sent, reporting 30 gives 90; reporting 20 more adds only the 10 left and
    // removes the chunk.
    c->sent += static_cast<uint32_t>(sent) < left ? static_cast<uint32_t>(sent) : left;
    if (c->sent == c->len) {
        list_remove(&b->chunks, b->chunks);
        // Without this the tail would keep pointing at the node just removed.
        if (!b->chunks) b->tail = nullptr;
        freeChunk(c);
    }
    return 0;
}

int ws_buffer_is_empty(ws_buffer_s* b) {
    if (!b) return 1;
    Locked hold(b);
    return b->chunks ? 0 : 1;
}
