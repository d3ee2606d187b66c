// Received application messages over any input: the header check and the
// delivery of replies to waiters. Byte 0 gives the stream and whether the
// message's token is replaced by a live waiter's; the rest is the message.
#include <cstdint>
#include <cstring>
#include <vector>

#include "drevik/drevik_request.h"
#include "mirv_msg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t stream = (data[0] & 1) != 0 ? 16 : data[0] >> 1;
    std::vector<uint8_t> message(data + 1, data + size);
    uint8_t buf[48];
    uint32_t len = sizeof buf;
    mirv_msg_userdata_s* waiter = mirv_msg_userdata_new(nullptr, buf, &len);
    if ((data[0] & 2) != 0 && message.size() >= 40) {
        const uint64_t token = mirv_msg_userdata_token(waiter);
        std::memcpy(message.data() + 32, &token, sizeof token);
    }
    _func_recv_data_callback(nullptr, 0, stream, message.data(), static_cast<uint32_t>(message.size()), nullptr);
    const uint32_t result = mirv_msg_userdata_wait_and_free(waiter, 0);
    if (len > sizeof buf) __builtin_trap();
    (void)result;
    return 0;
}
