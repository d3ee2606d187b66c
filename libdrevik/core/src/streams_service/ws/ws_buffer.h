#pragma once
// Send buffer of one WebSocket connection: whole frames queued as chunks, in
// order, behind a channel buffer check that refuses media frames while a
// chunk has waited too long or the backlog would pass the connection's
// budget. A recursive mutex serialises the senders and the write thread.
#include <pthread.h>

#include <cstdint>

#include "streams_service/com/av_channel_buffer_check.h"
#include "system/list.h"

// A chunk queued longer than this means the peer is not keeping up.
enum { WS_BUFFER_OLD_MS = 3000, WS_BUFFER_PIECES = 6 };

// Millisecond clock of a buffer (sys_get_tickcount unless a test sets one).
typedef uint64_t (*ws_buffer_clock_fn)(void* context);

struct ws_buffer_chunk_s {
    char* bytes;
    uint32_t len;
    uint32_t sent;
    uint64_t queued;  // ms
};

struct ws_buffer_s {
    list_node* chunks;  // ws_buffer_chunk_s*, oldest first
    list_node* tail;
    av_channel_buffer_check_s* check;
    pthread_mutex_t lock;  // recursive
    ws_buffer_clock_fn clock;
    void* clock_context;
};

// A buffer, or null (error "av_channel_buffer_check_create err").
ws_buffer_s* ws_buffer_create(void);
int ws_buffer_destroy(ws_buffer_s* b);
int ws_buffer_set_clock(ws_buffer_s* b, ws_buffer_clock_fn clock, void* context);

// One frame (FIN, unmasked, the opcode) of the buffers that have a pointer;
// lengths that are not positive count 0. 0; -1 no buffer; -2 refused by the
// channel buffer check; -3 not queued.
int ws_buffer_indata(ws_buffer_s* b, uint8_t channel, uint8_t streamtype, uint8_t framekind, const char* buf1,
                     const char* buf2, const char* buf3, const char* buf4, uint32_t len1, uint32_t len2, uint32_t len3,
                     uint32_t len4, uint32_t opcode);
// One chunk of the buffers joined (null buffers and lengths <= 0 skipped).
// 0; -1, -2 no memory; -3 the list did not take the chunk; -1 also for no
// buffer, nothing to queue or a total beyond 32 bits.
int ws_buffer_indata_base(ws_buffer_s* b, const char* const pieces[WS_BUFFER_PIECES],
                          const int lens[WS_BUFFER_PIECES]);
// Bytes queued unchanged as one chunk (handshake texts).
int ws_buffer_indata_raw(ws_buffer_s* b, const char* bytes, int len);

// Traffic-jam test of the channel check: 1 room; 0 a chunk older than
// WS_BUFFER_OLD_MS waits; -2 the backlog plus `datalen` reaches the budget;
// -1 no buffer.
int ws_buffer_check_trafficjam(void* buffer, uint32_t datalen, uint8_t log);

// The budget; the bytes queued before the first old chunk (all of them when
// none is old) and whether an old one exists. 0, -1.
int ws_buffer_get_debuginfo(ws_buffer_s* b, uint32_t* budget, uint32_t* waiting, uint8_t* old);
int ws_buffer_get_framecounts(ws_buffer_s* b, av_channel_framecount_s* entries, int capacity, uint32_t* count,
                              uint8_t period);

// The unsent part of the first chunk, or null. Only the write thread takes
// chunks away, so the bytes stay valid until its ws_buffer_send_done.
const char* ws_buffer_get_senddata(ws_buffer_s* b, uint32_t* len);
// `sent` bytes of the first chunk went out; a chunk sent to its last byte
// leaves the queue. 0; -1 no buffer, no chunk or a negative count.
int ws_buffer_send_done(ws_buffer_s* b, int sent);
// 1 when nothing is queued or there is no buffer, else 0.
int ws_buffer_is_empty(ws_buffer_s* b);
