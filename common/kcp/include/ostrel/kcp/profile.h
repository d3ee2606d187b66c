// The points in which the two users of the core differ, fixed at creation.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ostrel::kcp {

// Where a control block takes its memory from: the block itself, its output
// buffer, its acknowledgement list and every segment.
struct Allocator {
    void* (*allocate)(size_t size) = nullptr;  // null result = out of memory
    void (*release)(void* p) = nullptr;
};

// Allocator over the runtime heap.
Allocator heap_allocator();

enum class WindowRule {
    KeepNonPositive,  // a value <= 0 leaves the field; receive window at least min_rcv_wnd
    SetBoth,          // both fields take the values given
};

enum class Backoff {
    Graded,  // nodelay 0: + max(segment rto, rx_rto); 1: + segment rto / 2; >= 2: + rx_rto / 2
    Linear,  // nodelay 0: + rx_rto; otherwise + rx_rto / 2
};

struct Profile {
    uint32_t snd_wnd = 32;
    uint32_t rcv_wnd = 32;
    uint32_t rmt_wnd = 32;
    WindowRule window_rule = WindowRule::SetBoth;
    uint32_t min_rcv_wnd = 0;  // floor of the receive window under KeepNonPositive
    Backoff backoff = Backoff::Linear;
    int fastlimit = 0;             // a segment is fast-resent while xmit <= fastlimit; <= 0: always
    uint32_t max_fragments = 255;  // send() refuses messages needing more fragments
    uint32_t dead_link = 10;       // transmissions after which state is set
    uint32_t dead_state = 0;       // the value state takes then
    Allocator allocator = heap_allocator();
};

}  // namespace ostrel::kcp
