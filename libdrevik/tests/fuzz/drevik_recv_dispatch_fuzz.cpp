// Received application messages of any shape through the receive dispatch to
// the application's callbacks. Byte 0 picks the service stream (bits 0-5),
// whether a busy waiter's token replaces the message's own (bit 6) and
// whether the header's length field is mended to fit (bit 7, so mutations
// reach the media headers behind the header check); the rest is the message,
// held in a buffer of exactly its size. Every callback reads every byte it
// is handed and checks that the bytes lie inside the message's payload.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "drevik/drevik_callbacks.h"
#include "drevik/drevik_request.h"
#include "mirv_msg.h"
#include "utl_log.h"

namespace {

const uint8_t* g_begin = nullptr;  // the payload of the message being dispatched
const uint8_t* g_end = nullptr;
uint32_t g_command = 0;  // of the message being dispatched
volatile uint32_t g_sink;

void check(bool ok) {
    if (!ok) std::abort();
}

void touch(const uint8_t* data, uint32_t len) {
    if (len == 0) return;
    check(data != nullptr && data >= g_begin && data <= g_end && len <= static_cast<size_t>(g_end - data));
    uint32_t sum = 0;
    for (uint32_t i = 0; i < len; ++i) sum += data[i];
    g_sink = sum;
}

void touchFrame(const mirv_frame_s* frame) {
    if (frame == nullptr) return;
    touch(frame->data, frame->data_len);
    // Audio frames never report 0 channels; old video headers pass any type
    // on unchanged, so a "type 4" there carries video fields.
    if (frame->frame_type == 4 && g_command != 0x10061002) check(frame->audio.channel_count != 0);
}

void onLive(mirv_session_s*, uint8_t, uint8_t, mirv_frame_s* frame, void*) {
    check(frame != nullptr);
    touchFrame(frame);
}
void onVodQuery(mirv_session_s*, uint8_t, uint32_t, uint8_t* reply, uint32_t len, void*) {
    check(len > 0);
    touch(reply, len);
}
void onVodData(mirv_session_s*, uint8_t, uint32_t, mirv_frame_s* frame, void*) { touchFrame(frame); }
void onDownload(mirv_session_s*, uint8_t, uint8_t* data, uint32_t len, void*) { touch(data, len); }
void onAlarm(mirv_session_s*, uint8_t, uint8_t* data, uint32_t len, void*) {
    check(len > 0);
    touch(data, len);
}
void onValue(mirv_session_s*, int value, void*) { g_sink = static_cast<uint32_t>(value); }

void quietSink(uint8_t, const char*) {}

void setUp() {
    static bool done = false;
    if (done) return;
    done = true;
    utl_log_set_callback(quietSink);
    drevik_init_param_s p{};
    p.live_data_cb = onLive;
    p.vod_query_cb = onVodQuery;
    p.vod_data_cb = onVodData;
    p.download_data_cb = onDownload;
    p.alarm_cb = onAlarm;
    p.disk_format_cb = onValue;
    p.event_cb = onValue;
    drevik_callbacks_keep(p);
}

uint8_t streamOf(uint8_t code) {
    if (code <= 16) return code;  // live 0-7, playback 8, download 9, unknown 10-15, replies 16
    if (code < 40) return 255;
    return static_cast<uint8_t>(code + 160);  // 200-223, unknown
}

void putLe32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setUp();
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    const uint8_t stream = streamOf(mode & 0x3F);
    std::vector<uint8_t> message(data + 1, data + size);
    if ((mode & 0x80) != 0 && message.size() >= 64) putLe32(message.data() + 60, message.size() - 64);

    uint8_t buf[32];
    uint32_t len = sizeof buf;
    mirv_msg_userdata_s* waiter = nullptr;
    if ((mode & 0x40) != 0 && message.size() >= 40) {
        waiter = mirv_msg_userdata_new(nullptr, buf, &len);
        const uint64_t token = mirv_msg_userdata_token(waiter);
        std::memcpy(message.data() + 32, &token, sizeof token);
    }

    g_command = 0;
    if (message.size() >= 20) std::memcpy(&g_command, message.data() + 16, sizeof g_command);
    g_begin = message.size() > 64 ? message.data() + 64 : nullptr;
    g_end = message.size() > 64 ? message.data() + message.size() : nullptr;
    // An empty vector may have no storage; the dispatcher gets a real pointer.
    const uint8_t none = 0;
    const uint8_t* bytes = message.empty() ? &none : message.data();
    _func_recv_data_callback(nullptr, 1, stream, bytes, static_cast<uint32_t>(message.size()), nullptr);

    if (waiter != nullptr) {
        mirv_msg_userdata_wait_and_free(waiter, 0);
        check(len <= sizeof buf);
    }
    return 0;
}
