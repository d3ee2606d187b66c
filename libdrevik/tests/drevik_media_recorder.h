#pragma once
// Records what the library's media and notice callbacks receive over a real
// session, copied while the call lasts (the frame points into the message),
// and compares it with what the fake camera's streamer sent.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "drevik/drevik.h"
#include "fake_drevik_camera/media_streamer.h"

namespace drevik_test {

enum class Delivery { Live, Vod, Download, VodQuery, Alarm, DiskFormat, Event };

struct Delivered {
    Delivery kind = Delivery::Live;
    mirv_session_s* session = nullptr;
    void* userdata = nullptr;
    uint8_t channel = 0;
    uint32_t id = 0;  // live: the stream; playback: the playback id
    bool has_frame = false;
    mirv_frame_s frame{};  // its data pointer cleared: it is not valid after the call
    std::vector<uint8_t> bytes;  // frame data, block, reply or alarm payload
    uint32_t crc = 0;
    int value = 0;  // format progress and event notices
};

inline uint32_t crcOf(const uint8_t* data, size_t len) {
    return static_cast<uint32_t>(crc32(0L, data, static_cast<uInt>(len)));
}

class MediaRecorder {
public:
    // Installs every media and notice callback into the init record.
    static void install(drevik_init_param_s& init) {
        init.live_data_cb = onLive;
        init.vod_query_cb = onVodQuery;
        init.vod_data_cb = onVod;
        init.download_data_cb = onDownload;
        init.alarm_cb = onAlarm;
        init.disk_format_cb = onDiskFormat;
        init.event_cb = onEvent;
    }
    // Frames are kept whole only when asked (memory of long runs).
    static void keepBytes(bool keep) {
        std::lock_guard<std::mutex> lock(mutex());
        keep_bytes() = keep;
    }
    static void clear() {
        std::lock_guard<std::mutex> lock(mutex());
        all_().clear();
    }
    static std::vector<Delivered> all() {
        std::lock_guard<std::mutex> lock(mutex());
        return all_();
    }
    static std::vector<Delivered> of(Delivery kind) {
        std::lock_guard<std::mutex> lock(mutex());
        std::vector<Delivered> out;
        for (const auto& d : all_())
            if (d.kind == kind) out.push_back(d);
        return out;
    }
    static std::vector<Delivered> of(Delivery kind, uint32_t id) {
        std::vector<Delivered> out;
        for (auto& d : of(kind))
            if (d.id == id) out.push_back(std::move(d));
        return out;
    }
    static size_t count(Delivery kind) {
        std::lock_guard<std::mutex> lock(mutex());
        size_t n = 0;
        for (const auto& d : all_()) n += d.kind == kind ? 1 : 0;
        return n;
    }

private:
    static void add(Delivered d, const uint8_t* data, uint32_t len, bool always_keep) {
        if (data != nullptr && len > 0) d.crc = crcOf(data, len);
        std::lock_guard<std::mutex> lock(mutex());
        if ((always_keep || keep_bytes()) && data != nullptr) d.bytes.assign(data, data + len);
        all_().push_back(std::move(d));
    }
    static void addFrame(Delivery kind, mirv_session_s* session, uint8_t channel, uint32_t id, mirv_frame_s* frame,
                         void* userdata) {
        Delivered d;
        d.kind = kind;
        d.session = session;
        d.userdata = userdata;
        d.channel = channel;
        d.id = id;
        if (frame == nullptr) {
            add(std::move(d), nullptr, 0, false);
            return;
        }
        d.has_frame = true;
        d.frame = *frame;
        d.frame.data = nullptr;
        add(std::move(d), frame->data, frame->data_len, false);
    }
    static void onLive(mirv_session_s* session, uint8_t channel, uint8_t stream, mirv_frame_s* frame, void* user) {
        addFrame(Delivery::Live, session, channel, stream, frame, user);
    }
    static void onVod(mirv_session_s* session, uint8_t channel, uint32_t id, mirv_frame_s* frame, void* user) {
        addFrame(Delivery::Vod, session, channel, id, frame, user);
    }
    static void onPayload(Delivery kind, mirv_session_s* session, uint8_t channel, uint32_t id, const uint8_t* data,
                          uint32_t len, void* user) {
        Delivered d;
        d.kind = kind;
        d.session = session;
        d.userdata = user;
        d.channel = channel;
        d.id = id;
        d.frame.data_len = len;
        add(std::move(d), data, len, kind != Delivery::Download);
    }
    static void onDownload(mirv_session_s* session, uint8_t channel, uint8_t* data, uint32_t len, void* user) {
        onPayload(Delivery::Download, session, channel, 0, data, len, user);
    }
    static void onVodQuery(mirv_session_s* session, uint8_t channel, uint32_t id, uint8_t* reply, uint32_t len,
                           void* user) {
        onPayload(Delivery::VodQuery, session, channel, id, reply, len, user);
    }
    static void onAlarm(mirv_session_s* session, uint8_t channel, uint8_t* payload, uint32_t len, void* user) {
        onPayload(Delivery::Alarm, session, channel, 0, payload, len, user);
    }
    static void onValue(Delivery kind, mirv_session_s* session, int value, void* user) {
        Delivered d;
        d.kind = kind;
        d.session = session;
        d.userdata = user;
        d.value = value;
        add(std::move(d), nullptr, 0, false);
    }
    static void onDiskFormat(mirv_session_s* session, int value, void* user) {
        onValue(Delivery::DiskFormat, session, value, user);
    }
    static void onEvent(mirv_session_s* session, int value, void* user) { onValue(Delivery::Event, session, value, user); }

    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<Delivered>& all_() {
        static std::vector<Delivered> v;
        return v;
    }
    static bool& keep_bytes() {
        static bool keep = false;
        return keep;
    }
};

// What the streamer sent of one stream (kind and id), in send order;
// playback end messages (without payload) left out.
inline std::vector<fake_drevik::SentFrame> sentOf(const std::vector<fake_drevik::SentFrame>& sent,
                                                  fake_drevik::StreamKind kind, uint32_t id) {
    std::vector<fake_drevik::SentFrame> out;
    for (const auto& f : sent)
        if (f.kind == kind && f.id == id && !f.empty) out.push_back(f);
    return out;
}

// Every sent frame arrived once and in order, byte-identical (by checksum),
// with its type and timestamp; `got` holds frames only. Download blocks
// carry neither type nor timestamp.
inline ::testing::AssertionResult sameFrames(const std::vector<fake_drevik::SentFrame>& sent,
                                             const std::vector<Delivered>& got) {
    for (size_t i = 0; i < sent.size() && i < got.size(); ++i) {
        const auto& s = sent[i];
        const auto& g = got[i];
        const bool block = s.kind == fake_drevik::StreamKind::Download;
        if (g.frame.data_len != s.length || g.crc != s.crc || (!block && g.frame.frame_type != s.type) ||
            (!block && g.frame.timestamp != s.timestamp)) {
            return ::testing::AssertionFailure()
                   << "message " << i << " (sequence " << s.sequence << "): sent type " << int(s.type) << " time "
                   << s.timestamp << " length " << s.length << " crc " << std::hex << s.crc << std::dec
                   << ", received type " << g.frame.frame_type << " time " << g.frame.timestamp << " length "
                   << g.frame.data_len << " crc " << std::hex << g.crc;
        }
    }
    if (sent.size() != got.size())
        return ::testing::AssertionFailure() << "sent " << sent.size() << " messages, received " << got.size();
    return ::testing::AssertionSuccess();
}

}  // namespace drevik_test
