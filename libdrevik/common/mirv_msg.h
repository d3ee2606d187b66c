#pragma once
// The client layer's view of the shared application header, its check and the
// reply waiters (mirv_msg_head.h, mirv_msg_userdata.h), plus two counters the
// tests and the debug snapshot read.
#include <cstdint>

#include "mirv_msg_head.h"
#include "mirv_msg_userdata.h"

int mirv_check_msg_valid(const mirv_msg_head_s* msg, uint32_t len);

// A received buffer seen as a message; the check reads only within len.
inline int mirv_check_msg_valid(const void* msg, uint32_t len) {
    return mirv_check_msg_valid(static_cast<const mirv_msg_head_s*>(msg), len);
}

inline uint32_t mirv_msg_userdata_free_count() {
    uint32_t free_count = 0, busy_count = 0;
    mirv_msg_userdata_get_counts(&free_count, &busy_count);
    return free_count;
}

inline uint32_t mirv_msg_userdata_busy_count() {
    uint32_t free_count = 0, busy_count = 0;
    mirv_msg_userdata_get_counts(&free_count, &busy_count);
    return busy_count;
}
