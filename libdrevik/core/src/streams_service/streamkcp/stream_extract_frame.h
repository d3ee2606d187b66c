#pragma once
// Frame extractor: cuts a byte stream back into frames of a sync marker, a
// u32 little-endian body length and the body, across any split of the input.
// Garbage is skipped up to the next marker; a body above the maximum length
// is dropped and the search resumes. Memory from the library pool.
#include <cstdint>

#include "system/list.h"

enum { STREAM_EXFRAME_MARKER_MAX = 64 };

// One complete frame in the queue.
struct stream_exframe_entry_s {
    char* data;
    uint32_t len;
    uint32_t offset;  // read offset, always 0
};

struct stream_exframe_s {
    uint8_t marker[STREAM_EXFRAME_MARKER_MAX];
    uint32_t marker_len;
    uint32_t max_body;      // 0: no limit
    uint8_t marker_found;
    uint8_t marker_matched;  // marker bytes matched at the end of the previous input
    uint8_t len_held;        // length bytes collected, 0..3
    uint8_t len_bytes[4];
    uint8_t len_known;
    uint32_t body_len;
    char* partial;  // body being collected
    uint32_t partial_held;
    uint32_t partial_missing;
    list_node* frames;       // stream_exframe_entry_s, oldest first
    list_node* frames_tail;  // last node of frames, so appending does not walk the list
};

// Statuses of stream_exframe_deal_streamdata (each names where the input ended).
enum {
    EXFRAME_NO_DATA = -1,
    EXFRAME_BODY_PENDING = -3,     // input used up inside a pending body
    EXFRAME_BODY_DONE_END = -4,    // pending body completed, nothing left
    EXFRAME_NO_MARKER = -5,        // no (complete) marker in what was left
    EXFRAME_MARKER_END = -6,       // marker found, nothing left
    EXFRAME_LENGTH_PENDING = -7,   // input ended inside the length
    EXFRAME_LENGTH_END = -8,       // length known, body not started
    EXFRAME_NO_MEMORY = -9,        // body could not be allocated; frame lost
    EXFRAME_BODY_STARTED = -10,    // body partly held
    EXFRAME_FRAME_END = -11,       // a frame completed exactly at the end
};

stream_exframe_s* stream_exframe_open(uint32_t max_body);
int stream_exframe_set_syncflag(stream_exframe_s* ex, const uint8_t* marker, uint32_t marker_len);
// Writes the marker and body_len (u32 LE) to out; *out_len = marker length + 4.
int stream_exframe_create_head(const stream_exframe_s* ex, uint32_t body_len, uint8_t* out, uint32_t* out_len);
// Feeds len bytes of the stream; the status says where they ended.
int stream_exframe_deal_streamdata(stream_exframe_s* ex, const char* data, int len);
// Appends a copy of the body to the queue: 0; -1, -2 no memory; -3 the list did not take it.
int stream_exframe_indata_base(list_node** frames, const char* body, uint32_t len);
// The same for the extractor's own queue, in constant time.
int stream_exframe_queue_copy(stream_exframe_s* ex, const char* body, uint32_t len);
// Body of the oldest queued frame, or null.
char* stream_exframe_data_peek(stream_exframe_s* ex, uint32_t* len);
// Frees the oldest queued frame: 0, -1 without an extractor.
int stream_exframe_pop(stream_exframe_s* ex);
// Frees all queued frames, the partial body and the extractor: 0.
int stream_exframe_close(stream_exframe_s* ex);

// First occurrence of pattern in haystack, or null. Either length 0 (or
// below) gives null and leaves *partial alone; with no occurrence *partial is
// the length of the longest end of haystack that equals the start of pattern.
const char* mem_search_pattern(const char* haystack, int hlen, const char* pattern, int plen, uint32_t* partial);
