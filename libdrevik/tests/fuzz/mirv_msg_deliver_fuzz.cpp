// A received message through the header check and, when valid, into a waiter.
// Input: one mode byte (bit 0: give a reply buffer, bit 1: give its length,
// bit 2: answer with the waiter's real token instead of the message's own,
// bit 3: give a header destination), one capacity byte, then the message.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mirv_common.h"
#include "utl_log.h"

namespace {

void quietSink(uint8_t, const char*) {}

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    utl_log_set_callback(quietSink);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    utl_log_set_callback(quietSink);
    if (size < 2) return 0;
    const uint8_t mode = data[0];
    const uint32_t capacity = data[1];
    const uint8_t* bytes = data + 2;
    const uint32_t len = static_cast<uint32_t>(size - 2);
    const auto* msg = reinterpret_cast<const mirv_msg_head_s*>(bytes);  // unaligned on purpose
    const int valid = mirv_check_msg_valid(msg, len);
    check(valid == 0 || valid == 1);
    if (!valid) return 0;

    mirv_msg_head_s head;
    std::memcpy(&head, bytes, sizeof head);
    check(head.magic == MIRV_MSG_MAGIC && static_cast<uint64_t>(head.length) + 64 == len);

    std::vector<uint8_t> buf(capacity + 1, 0xEE);  // last byte guards the capacity
    uint32_t buf_len = capacity;
    mirv_msg_head_s out{};
    const bool give_buf = mode & 1, give_len = mode & 2, give_head = mode & 8;
    mirv_msg_userdata_s* w = mirv_msg_userdata_new(give_head ? &out : nullptr, give_buf ? buf.data() : nullptr,
                                                   give_len ? &buf_len : nullptr);
    if (!w) return 0;
    const uint64_t token = (mode & 4) ? mirv_msg_userdata_token(w) : head.token;
    const uint8_t* payload = head.length ? bytes + 64 : nullptr;
    const int signalled = mirv_msg_userdata_signal(token, msg, payload, head.length);
    const bool match = token == mirv_msg_userdata_token(w);
    check(signalled == (match ? 0 : -1));
    const int result = mirv_msg_userdata_wait_and_free(w, 0);

    const bool copies = give_buf && give_len;
    if (match) {
        check(result == static_cast<int>(head.result));
        if (give_head) check(std::memcmp(&out, &head, sizeof out) == 0);
        if (copies) {
            const uint32_t n = head.length < capacity ? head.length : capacity;
            check(buf_len == n);
            check(n == 0 || std::memcmp(buf.data(), payload, n) == 0);
            for (uint32_t i = n; i < capacity; ++i) check(buf[i] == 0);
        }
    } else {
        check(result == MIRV_COM_TIMEOUT);
        if (give_head) check(out.magic == 0);
        if (copies) {
            check(buf_len == capacity);
            for (uint32_t i = 0; i < capacity; ++i) check(buf[i] == 0);
        }
    }
    if (give_buf && !give_len) for (uint32_t i = 0; i < capacity; ++i) check(buf[i] == 0xEE);
    check(buf[capacity] == 0xEE);
    return 0;
}
