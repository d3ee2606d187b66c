#pragma once
// KCP stream: the reliable byte channel of one UDP connection. Owns a KCP
// control block with the stream settings, frames every outgoing service
// message with the sync marker and a length, cuts the received byte stream
// back into frames, and refuses media frames while the send path is jammed.
// One recursive mutex serialises the receive, clock, close and send threads.
#include <pthread.h>

#include <cstdint>

#include "streams_service/com/av_channel_buffer_check.h"
#include "streams_service/streamkcp/gkcp.h"
#include "streams_service/streamkcp/stream_extract_frame.h"

// Where finished datagrams go: the transport's sender and its context.
typedef int (*streams_kcp_output_fn)(void* context, const char* data, uint32_t len);
// Millisecond clock of a stream (sys_get_tickcount unless a test sets one).
typedef uint64_t (*streams_kcp_clock_fn)(void* context);

// The sync marker in front of every frame, and the KCP message size of a send.
#define STREAMS_KCP_MARKER "B9&$_@&)2E"
enum { STREAMS_KCP_MARKER_LEN = 10, STREAMS_KCP_HEAD_LEN = 14, STREAMS_KCP_BLOCK = 34816 };
// Data queued longer than this and still unacknowledged means a jam.
enum { STREAMS_KCP_OLD_MS = 3000 };

struct streams_kcp_s {
    gkcp_cb* kcp;
    uint32_t updated;
    stream_exframe_s* extractor;
    av_channel_buffer_check_s* check;
    streams_kcp_output_fn output;
    void* output_context;
    streams_kcp_clock_fn clock;
    void* clock_context;
    pthread_mutex_t lock;  // recursive
};

streams_kcp_s* streams_kcp_create(uint16_t conv);
int streams_kcp_destroy(streams_kcp_s* s);
int streams_kcp_set_output(streams_kcp_s* s, streams_kcp_output_fn output, void* context);
int streams_kcp_set_clock(streams_kcp_s* s, streams_kcp_clock_fn clock, void* context);
// One received datagram: 0, -1 without a stream.
int streams_kcp_input(streams_kcp_s* s, const char* data, uint32_t len);
int streams_kcp_update(streams_kcp_s* s);
int streams_kcp_flush(streams_kcp_s* s);
// Frames the buffers (those with a pointer and a length > 0) as one frame and
// sends it: 1 sent or dropped by the channel check; -2 a control frame (kind
// 6) that KCP could not queue; -1 without a stream.
int kcp_sendkcpdata(streams_kcp_s* s, uint8_t channel, uint8_t streamtype, uint8_t framekind, const char* buf1,
                    const char* buf2, const char* buf3, const char* buf4, uint32_t len1, uint32_t len2,
                    uint32_t len3, uint32_t len4);
// Body of the first complete frame (valid until the pop), or null.
char* streams_kcp_get_frame(streams_kcp_s* s, uint32_t* len);
int streams_kcp_pop_frame(streams_kcp_s* s);
// Traffic-jam test of the channel check: 1 room; 0 old data waiting; -2
// backlog too large; -1 without a stream.
int streams_kcp_check_trafficjam(void* stream, uint32_t datalen, uint8_t log);
int streams_kcp_get_sendinfo(streams_kcp_s* s, uint32_t* streambufflen, uint32_t* waitsnddatalen, uint8_t* oldflag);
int streams_kcp_get_framecounts(streams_kcp_s* s, av_channel_framecount_s* entries, int capacity, uint32_t* count,
                                uint8_t period);
