#include "tolv_msg.h"

#include <cstring>

#include "common/utl_log.h"
#include "tolv_waiter.h"
#include "tolvan_state.h"

namespace tolvan {

namespace {

const char* const TAG = "TOLVAN";

uint16_t u16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32At(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint64_t u64At(const uint8_t* p) { return uint64_t(u32At(p)) | uint64_t(u32At(p + 4)) << 32; }

// Checks the media header; the frame starts at `*frame`, `*frameLen` long.
bool mediaLayout(const uint8_t* body, uint32_t len, const uint8_t** frame, uint32_t* frameLen) {
    if (!body || len < 32) {
        TLOGE(TAG, "invalid media data length %u", len);
        return false;
    }
    uint32_t h = u16At(body);
    uint32_t f = u32At(body + 16);
    if (h < 32 || h > len || f != len - h) {
        TLOGE(TAG, "invalid media head %u, %u, %u", h, f, len);
        return false;
    }
    *frame = body + h;
    *frameLen = f;
    return true;
}

void answerWaiter(const tolv_msg_head_s& head, const uint8_t* body, uint32_t len) {
    if (head.cookie == 0) return;
    switch (tolv_waiter_answer(head.cookie, head, body, len)) {
    case TOLV_FILL_OK:
        break;
    case TOLV_FILL_NOT_FOUND:
        TLOGI(TAG, "found no userdata %p", reinterpret_cast<void*>(static_cast<uintptr_t>(head.cookie)));
        break;
    case TOLV_FILL_NO_MEMORY:
        TLOGE(TAG, "malloc msg data %d bytes failed", static_cast<int>(len) + 1);
        break;
    }
}

}  // namespace

tolv_msg_head_s tolv_msg_head(uint8_t major, uint8_t minor, uint32_t param, uint64_t cookie) {
    tolv_msg_head_s h;
    std::memset(&h, 0, sizeof(h));
    h.flag = TOLV_MSG_FLAG;
    h.version = 1;
    h.major = major;
    h.minor = minor;
    h.param = param;
    h.cookie = cookie;
    return h;
}

int _check_msg_valid(const uint8_t* msg, int len) {
    if (!msg || len < TOLV_MSG_HEAD_SIZE) {
        TLOGE(TAG, "invalid msg %p-%d", static_cast<const void*>(msg), len);
        return 0;
    }
    uint16_t flag = u16At(msg);
    if (flag != TOLV_MSG_FLAG) {
        TLOGE(TAG, "invalid msg flag %x", flag);
        return 0;
    }
    uint32_t bodyLen = u32At(msg + 36);
    if (static_cast<uint64_t>(bodyLen) + TOLV_MSG_HEAD_SIZE != static_cast<uint64_t>(len)) {
        TLOGE(TAG, "invalid msg length %u, %d, %d", 40u, static_cast<int>(bodyLen), len);
        return 0;
    }
    return 1;
}

bool tolv_parse_video(const uint8_t* body, uint32_t len, tolv_video_frame_s* out) {
    const uint8_t* frame;
    uint32_t frameLen;
    if (!mediaLayout(body, len, &frame, &frameLen)) return false;
    out->data = frame;
    out->len = frameLen;
    out->codec = u16At(body + 4);
    out->width = u16At(body + 6);
    out->height = u16At(body + 8);
    out->param1 = u16At(body + 10);
    out->param2 = u16At(body + 12);
    out->frame_type = u16At(body + 14);
    out->extra = u32At(body + 20);
    out->timestamp = u64At(body + 24);
    return true;
}

bool tolv_parse_audio(const uint8_t* body, uint32_t len, tolv_audio_frame_s* out) {
    const uint8_t* frame;
    uint32_t frameLen;
    if (!mediaLayout(body, len, &frame, &frameLen)) return false;
    out->data = frame;
    out->len = frameLen;
    out->codec = u32At(body + 4);
    out->sample_rate = u32At(body + 8);
    out->sample_width = u32At(body + 12);
    out->extra = u32At(body + 20);
    out->timestamp = u64At(body + 24);
    return true;
}

int _func_recv_data_callback(void* handle, uint8_t* msg, int len, void* user) {
    if (!_check_msg_valid(msg, len)) return 255;
    tolv_msg_head_s head;
    std::memcpy(&head, msg, sizeof(head));
    uint8_t* body = head.length ? msg + TOLV_MSG_HEAD_SIZE : nullptr;
    const tolvan_sdk_s& sdk = tolvan_sdk();
    switch (head.major) {
    case 16: {
        tolv_video_frame_s frame;
        if (sdk.on_video && tolv_parse_video(body, head.length, &frame)) sdk.on_video(handle, &frame, user);
        break;
    }
    case 17: {
        tolv_audio_frame_s frame;
        if (sdk.on_audio && tolv_parse_audio(body, head.length, &frame)) sdk.on_audio(handle, &frame, user);
        break;
    }
    case 18:
        if (sdk.on_encode) sdk.on_encode(handle, reinterpret_cast<char*>(body), static_cast<int>(head.length), user);
        break;
    case 19:
    case 20:
    case 21:
        break;
    case 66:
        if (body && sdk.on_event) sdk.on_event(handle, reinterpret_cast<char*>(body), static_cast<int>(head.length), user);
        break;
    default:
        if (head.major == 57 && head.minor == 130) {
            if (sdk.on_disk_format) sdk.on_disk_format(handle, static_cast<int>(head.param), user);
        } else if (head.major == 78 && head.minor == 128) {
            if (sdk.on_notify) sdk.on_notify(handle, static_cast<int>(head.param), user);
        } else if (head.major >= 48 && head.major <= 127) {
            answerWaiter(head, body, head.length);
        } else {
            TLOGE(TAG, "unknown msg 0x%x", tolv_cmd_word(head));
        }
        break;
    }
    return head.major;
}

void _func_lan_data_callback(const tolv_lan_peer_s* peer, uint8_t* msg, int len) {
    if (!peer || !_check_msg_valid(msg, len)) return;
    tolv_msg_head_s head;
    std::memcpy(&head, msg, sizeof(head));
    uint8_t* body = head.length ? msg + TOLV_MSG_HEAD_SIZE : nullptr;
    if (head.major == 33) {
        TOLVAN_LAN_SEARCH_CALLBACK cb = tolvan_sdk().on_lan_search;
        // The record handed on is a copy: the callee may not keep or change ours.
        tolv_lan_peer_s copy = *peer;
        // Only a transport's own kind is a tolv_lan_srv_e; any other value
        // would not be one of its values at all.
        if (copy.kind != TOLV_LAN_SRV_BROADCAST && copy.kind != TOLV_LAN_SRV_MULTICAST &&
            copy.kind != TOLV_LAN_SRV_RAW) {
            TLOGE(TAG, "lan answer from unknown transport kind %u dropped", copy.kind);
            return;
        }
        if (cb)
            cb(static_cast<tolv_lan_srv_e>(copy.kind), reinterpret_cast<char*>(body), static_cast<int>(head.length),
               &copy, static_cast<int>(sizeof(copy)));
        return;
    }
    answerWaiter(head, body, head.length);
}

}  // namespace tolvan
