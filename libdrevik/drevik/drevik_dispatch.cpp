// Every application message of a session arrives here, on the transport thread
// that received it: replies go to their waiters, notices and media to the
// application's callbacks (log tag "DREVIK").
#include <cstring>

#include "drevik/drevik_callbacks.h"
#include "drevik/drevik_commands.h"
#include "drevik/drevik_media_frame.h"
#include "drevik/drevik_request.h"
#include "mirv_msg.h"
#include "utl_log.h"

namespace {

const char kTag[] = "DREVIK";
#define DREVIK_LOG(level, ...) UTL_LOG((level), kTag, __VA_ARGS__)

enum : uint8_t { kLastLiveStream = 7, kPlaybackStream = 8, kDownloadStream = 9, kReplyStream = 16, kIgnoredStream = 255 };

struct Message {
    mirv_session_s* session;
    uint8_t channel;
    void* userdata;
    mirv_msg_head_s head;
    const uint8_t* payload;  // null when the header's length is 0
    uint32_t len;
};

void warn_unknown_cmd(const Message& m) {
    DREVIK_LOG(UTL_LOG_WARN, "session %p recv unknown cmd %x", static_cast<void*>(m.session), m.head.command);
}

// Unpacks a media payload; false (with the warning) when it cannot be handed on.
bool unpack_frame(const Message& m, drevik_media_parse_e (*parse)(const uint8_t*, uint32_t, mirv_frame_s*),
                  mirv_frame_s* frame) {
    switch (parse(m.payload, m.len, frame)) {
    case DREVIK_MEDIA_OK:
        return true;
    case DREVIK_MEDIA_UNKNOWN_TYPE:
        DREVIK_LOG(UTL_LOG_WARN, "session %p recv unknown frame type %x", static_cast<void*>(m.session),
                   static_cast<unsigned>(m.payload[1]));
        return false;
    case DREVIK_MEDIA_EMPTY:
        return false;
    case DREVIK_MEDIA_OUT_OF_BOUNDS:
        DREVIK_LOG(UTL_LOG_WARN, "session %p recv cmd %x with a frame beyond its %u payload bytes",
                   static_cast<void*>(m.session), m.head.command, m.len);
        return false;
    }
    return false;
}

void dispatch_live(const Message& m) {
    drevik_live_data_callback cb = drevik_callbacks().live_data.load();
    if (cb == nullptr || m.payload == nullptr) return;
    mirv_frame_s frame{};
    bool ready = false;
    switch (m.head.command) {
    case DREVIK_CMD_LIVE_FRAME:
        ready = unpack_frame(m, drevik_parse_new_media, &frame);
        break;
    case DREVIK_CMD_LIVE_VIDEO_OLD_FRAME:
        ready = unpack_frame(m, drevik_parse_old_video, &frame);
        break;
    case DREVIK_CMD_LIVE_AUDIO_OLD_FRAME:
        ready = unpack_frame(m, drevik_parse_old_audio, &frame);
        break;
    case DREVIK_CMD_LIVE_STREAM_INFO:
        frame.frame_type = 5;
        frame.data_len = m.len;
        frame.data = m.payload;
        ready = true;
        break;
    default:
        warn_unknown_cmd(m);
        return;
    }
    // The header's stream byte names the live stream, not the service stream.
    if (ready) cb(m.session, m.channel, m.head.stream, &frame, m.userdata);
}

void dispatch_playback(const Message& m) {
    drevik_vod_data_callback cb = drevik_callbacks().vod_data.load();
    if (cb == nullptr) return;
    if (m.head.command != DREVIK_CMD_VOD_FRAME) {
        warn_unknown_cmd(m);
        return;
    }
    if (m.payload == nullptr) {
        cb(m.session, m.channel, m.head.value, nullptr, m.userdata);
        return;
    }
    mirv_frame_s frame{};
    if (unpack_frame(m, drevik_parse_new_media, &frame)) cb(m.session, m.channel, m.head.value, &frame, m.userdata);
}

void dispatch_download(const Message& m) {
    drevik_download_data_callback cb = drevik_callbacks().download_data.load();
    if (cb == nullptr) return;
    if (m.head.command != DREVIK_CMD_DOWNLOAD_DATA) {
        warn_unknown_cmd(m);
        return;
    }
    cb(m.session, m.channel, const_cast<uint8_t*>(m.payload), m.len, m.userdata);
}

void deliver_reply(const Message& m) {
    if (m.head.token != 0)
        mirv_msg_userdata_signal_session(drevik_reply_session(m.session), m.head.token, &m.head, m.payload, m.len);
}

void dispatch_control(const Message& m) {
    const uint32_t group = m.head.command >> 16;
    drevik_callbacks_s& cbs = drevik_callbacks();
    if (group == DREVIK_GROUP_ALARM) {
        drevik_alarm_callback cb = cbs.alarm.load();
        if (cb != nullptr && m.payload != nullptr)
            cb(m.session, m.channel, const_cast<uint8_t*>(m.payload), m.len, m.userdata);
        return;
    }
    switch (m.head.command) {
    case DREVIK_CMD_FORMAT_PROGRESS:
        if (drevik_disk_format_callback cb = cbs.disk_format.load())
            cb(m.session, static_cast<int>(m.head.value), m.userdata);
        return;
    case DREVIK_CMD_EVENT:
        if (drevik_event_callback cb = cbs.event.load()) cb(m.session, static_cast<int>(m.head.value), m.userdata);
        return;
    case DREVIK_CMD_VOD_QUERY_REPLY:
        deliver_reply(m);
        if (drevik_vod_query_callback cb = cbs.vod_query.load())
            if (m.payload != nullptr)
                cb(m.session, m.channel, m.head.value, const_cast<uint8_t*>(m.payload), m.len, m.userdata);
        return;
    default:
        break;
    }
    if (group >= DREVIK_GROUP_FIRST_REPLY && group <= DREVIK_GROUP_LAST_REPLY)
        deliver_reply(m);
    else
        warn_unknown_cmd(m);
}

}  // namespace

void _func_recv_data_callback(mirv_session_s* session, uint8_t channel, uint8_t stream, const uint8_t* data,
                              uint32_t len, void* userdata) {
    if (mirv_check_msg_valid(data, len) == 0) return;
    Message m{session, channel, userdata, {}, nullptr, 0};
    std::memcpy(&m.head, data, sizeof m.head);
    if (m.head.length > 0) {
        m.payload = data + MIRV_MSG_HEAD_LEN;
        m.len = m.head.length;
    }
    if (stream <= kLastLiveStream)
        dispatch_live(m);
    else if (stream == kPlaybackStream)
        dispatch_playback(m);
    else if (stream == kDownloadStream)
        dispatch_download(m);
    else if (stream == kReplyStream)
        dispatch_control(m);
    else if (stream != kIgnoredStream)
        DREVIK_LOG(UTL_LOG_ERROR, "unknown stream 0x%x", static_cast<unsigned>(stream));
}
