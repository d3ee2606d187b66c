#pragma once
// Send ring of one connection: frames queued by callers, taken by the send
// thread. Frames start at multiples of 8; counters run free and are masked.
#include <cstdint>
#include <mutex>
#include <vector>

#include "tolvan_sdk.h"

namespace tolvan {

class tolv_send_ring_s {
public:
    // `capacity` must be a power of two.
    explicit tolv_send_ring_s(uint32_t capacity);

    static uint32_t capacity_for(int requested);  // next power of two, 1 MiB when not above 0
    static uint32_t frame_space(int body_len) { return 16 + ((40u + static_cast<uint32_t>(body_len) + 7u) & ~7u); }

    uint32_t capacity() const { return capacity_; }
    uint32_t free_space();

    // Queues a data frame; false (ring unchanged, free bytes in *free_out) when it does not fit.
    bool put_data(const tolv_msg_head_s& head, const void* body, int body_len, uint32_t* free_out);
    // Queues an internal-command frame.
    bool put_internal_cmd(uint16_t value, uint32_t* free_out);

    enum take_result { TAKE_EMPTY, TAKE_PARTIAL, TAKE_CORRUPTED, TAKE_SHORT, TAKE_FRAME };
    // Takes the next frame (16-byte header and its body) into `out`. For
    // TAKE_PARTIAL/TAKE_SHORT *have is what was there, *want what the header asked.
    take_result take(std::vector<uint8_t>& out, uint32_t* have, uint32_t* want);

    void reset();

private:
    void write_bytes(uint32_t at, const void* data, uint32_t len);
    void read_bytes(uint32_t at, void* out, uint32_t len) const;
    void advance(uint32_t n);

    std::mutex mutex_;
    std::vector<uint8_t> data_;
    uint32_t capacity_;
    uint32_t write_ = 0;
    uint32_t read_ = 0;
};

}  // namespace tolvan
