#pragma once
// Channel buffer check of a transport connection: asks the transport's
// traffic-jam test whether a frame fits, refuses it when the send path is
// congested, and counts video frames taken and dropped per channel and
// stream type. No lock: the owner calls it under its own mutex.
#include <cstdint>

#include "system/list.h"

// Traffic-jam test of the owning transport: 1 the frame fits, anything else
// congestion. log is 1 when the test may log its refusal.
typedef int (*av_trafficjam_check_fn)(void* owner, uint32_t datalen, uint8_t log);

// Counters of one channel and stream type (video frames only).
struct av_channel_counts_s {
    uint32_t channel;
    uint32_t streamtype;
    uint32_t inall;      // all video frames in
    uint32_t lostall;    // all video frames lost
    uint32_t in_last;    // in, last closed period
    uint32_t lost_last;  // lost, last closed period
    uint32_t in_cur;     // in, current period
    uint32_t lost_cur;   // lost, current period
};

// One entry of a counter reading, 20 bytes.
struct av_channel_framecount_s {
    uint8_t channel;
    uint8_t streamtype;
    uint8_t reserved[2];  // not written
    uint32_t inallvideoframecounts;
    uint32_t lostallvideoframecounts;
    uint32_t invideoframecounts;    // last closed period
    uint32_t lostvideoframecounts;  // last closed period
};
static_assert(sizeof(av_channel_framecount_s) == 20, "counter entry is 20 bytes");

struct av_channel_buffer_check_s {
    void* owner;
    av_trafficjam_check_fn ptrafficjam_check;
    list_node* channels;  // av_channel_counts_s records in order of first appearance
    uint8_t jam;          // 1 after a refusal, 0 after a frame was taken
    uint32_t refusals;    // refusals in a row since the last frame taken
};

// Frame kinds: 1..3 video (counted), 6 control message (never tested).
enum { AV_FRAMEKIND_CONTROL = 6 };

// Check, or null when an argument is missing or memory is short.
av_channel_buffer_check_s* av_channel_buffer_check_create(void* owner, av_trafficjam_check_fn check);
int av_channel_buffer_check_destroy(av_channel_buffer_check_s* check);
// 1 take the frame; -1 no check; -2 no memory for a new record; -3 the list
// did not take it; -5 congestion; -6 no traffic-jam test.
int av_channel_buffer_check_in(av_channel_buffer_check_s* check, uint8_t channel, uint8_t streamtype,
                               uint8_t framekind, uint32_t datalen);
// A frame the check took was not queued after all. 0.
int av_channel_buffer_check_lost(av_channel_buffer_check_s* check, uint8_t channel, uint8_t streamtype,
                                 uint8_t framekind);
// Writes up to capacity entries; with period set, closes the period of each
// record read (all records when entries is null). 0, -1 without a check.
int av_channel_buffer_check_get(av_channel_buffer_check_s* check, av_channel_framecount_s* entries, int capacity,
                                uint32_t* count, uint8_t period);
