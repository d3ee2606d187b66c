#include "send_ring.h"

#include <cstring>

#include "tolv_conn_head.h"

namespace tolvan {

tolv_send_ring_s::tolv_send_ring_s(uint32_t capacity) : data_(capacity), capacity_(capacity) {}

uint32_t tolv_send_ring_s::capacity_for(int requested) {
    if (requested <= 0) return 1048576u;
    uint32_t cap = 1;
    while (cap < static_cast<uint32_t>(requested) && cap < 0x80000000u) cap <<= 1;
    return cap;
}

uint32_t tolv_send_ring_s::free_space() {
    std::lock_guard<std::mutex> lock(mutex_);
    return capacity_ - (write_ - read_);
}

void tolv_send_ring_s::write_bytes(uint32_t at, const void* data, uint32_t len) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t pos = at & (capacity_ - 1);
    uint32_t first = capacity_ - pos < len ? capacity_ - pos : len;
    if (p) {
        std::memcpy(&data_[pos], p, first);
        std::memcpy(&data_[0], p + first, len - first);
    } else {
        std::memset(&data_[pos], 0, first);
        std::memset(&data_[0], 0, len - first);
    }
}

void tolv_send_ring_s::read_bytes(uint32_t at, void* out, uint32_t len) const {
    uint8_t* p = static_cast<uint8_t*>(out);
    uint32_t pos = at & (capacity_ - 1);
    uint32_t first = capacity_ - pos < len ? capacity_ - pos : len;
    std::memcpy(p, &data_[pos], first);
    std::memcpy(p + first, &data_[0], len - first);
}

void tolv_send_ring_s::advance(uint32_t n) {
    read_ += n;
    if (read_ == write_) read_ = write_ = 0;
}

bool tolv_send_ring_s::put_data(const tolv_msg_head_s& head, const void* body, int body_len, uint32_t* free_out) {
    std::lock_guard<std::mutex> lock(mutex_);
    uint32_t free = capacity_ - (write_ - read_);
    uint32_t need = frame_space(body_len);
    if (free < need) {
        if (free_out) *free_out = free;
        return false;
    }
    uint32_t msgLen = 40u + static_cast<uint32_t>(body_len);
    tolv_conn_head_s ch = tolv_conn_head(TOLV_CONN_DATA, 0, msgLen);
    tolv_msg_head_s mh = head;
    mh.length = static_cast<uint32_t>(body_len);
    write_bytes(write_, &ch, 16);
    write_bytes(write_ + 16, &mh, 40);
    if (body_len > 0) write_bytes(write_ + 56, body, static_cast<uint32_t>(body_len));
    write_bytes(write_ + 16 + msgLen, nullptr, need - 16 - msgLen);
    write_ += need;
    return true;
}

bool tolv_send_ring_s::put_internal_cmd(uint16_t value, uint32_t* free_out) {
    std::lock_guard<std::mutex> lock(mutex_);
    uint32_t free = capacity_ - (write_ - read_);
    if (free < 16) {
        if (free_out) *free_out = free;
        return false;
    }
    tolv_conn_head_s ch = tolv_conn_head(TOLV_CONN_INTERNAL_CMD, value, 0);
    write_bytes(write_, &ch, 16);
    write_ += 16;
    return true;
}

tolv_send_ring_s::take_result tolv_send_ring_s::take(std::vector<uint8_t>& out, uint32_t* have, uint32_t* want) {
    std::lock_guard<std::mutex> lock(mutex_);
    uint32_t used = write_ - read_;
    if (used == 0) return TAKE_EMPTY;
    if (used < 16) {
        *have = used;
        *want = 16;
        advance(used);
        return TAKE_PARTIAL;
    }
    tolv_conn_head_s ch;
    read_bytes(read_, &ch, 16);
    advance(16);
    if (ch.magic != TOLV_CONN_MAGIC) return TAKE_CORRUPTED;
    used -= 16;
    if (used < ch.length) {
        *have = used;
        *want = ch.length;
        advance(used);
        return TAKE_SHORT;
    }
    out.resize(16 + ch.length);
    std::memcpy(out.data(), &ch, 16);
    if (ch.length > 0) read_bytes(read_, out.data() + 16, ch.length);
    uint32_t step = (ch.length + 7u) & ~7u;
    advance(step < used ? step : used);
    return TAKE_FRAME;
}

void tolv_send_ring_s::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    read_ = write_ = 0;
}

}  // namespace tolvan
