#pragma once
// Builds reply headers for the waiter tests and the fuzz target.
#include <cstdint>
#include <cstring>

#include "mirv_common.h"

namespace drevik_test {

inline mirv_msg_head_s replyHead(uint64_t token, uint32_t result, uint32_t payload_len,
                                 uint32_t command = 0x10181000) {
    mirv_msg_head_s head;
    std::memset(&head, 0, sizeof head);
    head.magic = MIRV_MSG_MAGIC;
    head.version = MIRV_MSG_VERSION;
    head.command = command;
    head.result = result;
    head.token = token;
    head.length = payload_len;
    return head;
}

inline bool sameHead(const mirv_msg_head_s& a, const mirv_msg_head_s& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace drevik_test
