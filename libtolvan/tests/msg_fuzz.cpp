// Camera messages through the validity check and the TCP dispatcher.
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/utl_log.h"
#include "tolvan_sdk.h"
#include "tolvan_sdk/tolv_msg.h"

namespace {
void quiet(const char*, void*) {}
// The callbacks touch every byte they are handed, so reads past a frame show up.
volatile unsigned g_sum = 0;
void onConnect(TOLVAN_HANDLE, int, void*) {}
void onVideo(TOLVAN_HANDLE, tolv_video_frame_s* f, void*) {
    for (uint32_t i = 0; i < f->len; ++i) g_sum += f->data[i];
}
void onAudio(TOLVAN_HANDLE, tolv_audio_frame_s* f, void*) {
    for (uint32_t i = 0; i < f->len; ++i) g_sum += f->data[i];
}
void onBytes(TOLVAN_HANDLE, char* d, int n, void*) {
    for (int i = 0; d && i < n; ++i) g_sum += static_cast<unsigned char>(d[i]);
}
void onValue(TOLVAN_HANDLE, int v, void*) { g_sum += static_cast<unsigned>(v); }
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tolvan::utl_log_set_sink(quiet, nullptr);
    TOLVAN_Init("fuzz", 0, 0, 0, onConnect, onVideo, onAudio, onBytes, onBytes, onValue, onValue);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The receive path hands over a copy with a zero byte behind it.
    std::vector<uint8_t> msg(data, data + size);
    msg.push_back(0);
    int len = static_cast<int>(size);
    tolvan::_check_msg_valid(msg.data(), len);
    tolvan::_func_recv_data_callback(nullptr, msg.data(), len, nullptr);
    // Made valid: the length field set to what follows the header.
    if (size >= 40) {
        uint32_t body = static_cast<uint32_t>(size - 40);
        std::memcpy(msg.data() + 36, &body, 4);
        msg[0] = 0xE8;
        msg[1] = 0xFF;
        tolvan::_func_recv_data_callback(nullptr, msg.data(), len, nullptr);
    }
    return 0;
}
