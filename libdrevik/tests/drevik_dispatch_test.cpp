// Received application messages through the library's dispatcher to the
// callbacks of drevik_init: media headers of the three formats, notices,
// replies to waiters, unknown streams and commands, frames that do not fit.
// Most cases hand messages to the dispatcher directly; the last ones go over
// a real session with the fake camera. The library is process-wide, so every
// case runs in a process of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "drevik/drevik.h"
#include "drevik/drevik_request.h"
#include "drevik/mirv_client.h"
#include "drevik_command_fixture.h"
#include "fake_drevik_camera/camera.h"
#include "fake_drevik_camera/media_wire.h"
#include "log_capture.h"
#include "mirv_msg.h"
#include "streams_service_app/streams_service_app.h"
#include "streams_test_support.h"
#include "test_keys.h"
#include "utl_log.h"

using drevik_test::waitUntil;
using drevik_test::kChannel;
using drevik_test::LogCapture;
using drevik_test::LogLine;
using drevik_test::pattern;
using fake_drevik::AppHead;
using fake_drevik::Bytes;
using fake_drevik::MediaFrame;
using fake_drevik::WireFault;

namespace {

enum class Kind { Live, VodQuery, VodData, Download, Alarm, DiskFormat, Event };

// One callback as it came, with copies of everything it pointed at (copying
// reads every byte the library claims is there).
struct Call {
    Kind kind = Kind::Live;
    mirv_session_s* session = nullptr;
    uint8_t channel = 0;
    uint8_t stream = 0;
    uint32_t playback_id = 0;
    bool has_frame = false;
    mirv_frame_s frame{};
    const uint8_t* data = nullptr;  // frame data or payload, as handed over
    Bytes bytes;
    int value = 0;
    void* userdata = nullptr;
};

std::mutex g_mutex;
std::vector<Call> g_calls;

void record(Call c) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_calls.push_back(std::move(c));
}

std::vector<Call> calls() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_calls;
}

std::vector<Call> takeCalls() {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<Call> out;
    out.swap(g_calls);
    return out;
}

Call frameCall(Kind kind, mirv_session_s* s, uint8_t channel, const mirv_frame_s* frame, void* user) {
    Call c;
    c.kind = kind;
    c.session = s;
    c.channel = channel;
    c.userdata = user;
    if (frame != nullptr) {
        c.has_frame = true;
        c.frame = *frame;
        c.data = frame->data;
        if (frame->data_len > 0) c.bytes.assign(frame->data, frame->data + frame->data_len);
    }
    return c;
}

Call bytesCall(Kind kind, mirv_session_s* s, uint8_t channel, const uint8_t* data, uint32_t len, void* user) {
    Call c;
    c.kind = kind;
    c.session = s;
    c.channel = channel;
    c.userdata = user;
    c.data = data;
    if (len > 0) c.bytes.assign(data, data + len);
    return c;
}

void onLive(mirv_session_s* s, uint8_t channel, uint8_t stream, mirv_frame_s* frame, void* user) {
    Call c = frameCall(Kind::Live, s, channel, frame, user);
    c.stream = stream;
    record(std::move(c));
}
void onVodQuery(mirv_session_s* s, uint8_t channel, uint32_t id, uint8_t* reply, uint32_t len, void* user) {
    Call c = bytesCall(Kind::VodQuery, s, channel, reply, len, user);
    c.playback_id = id;
    record(std::move(c));
}
void onVodData(mirv_session_s* s, uint8_t channel, uint32_t id, mirv_frame_s* frame, void* user) {
    Call c = frameCall(Kind::VodData, s, channel, frame, user);
    c.playback_id = id;
    record(std::move(c));
}
void onDownload(mirv_session_s* s, uint8_t channel, uint8_t* data, uint32_t len, void* user) {
    record(bytesCall(Kind::Download, s, channel, data, len, user));
}
void onAlarm(mirv_session_s* s, uint8_t channel, uint8_t* data, uint32_t len, void* user) {
    record(bytesCall(Kind::Alarm, s, channel, data, len, user));
}
void onDiskFormat(mirv_session_s* s, int value, void* user) {
    Call c;
    c.kind = Kind::DiskFormat;
    c.session = s;
    c.value = value;
    c.userdata = user;
    record(std::move(c));
}
void onEvent(mirv_session_s* s, int value, void* user) {
    Call c;
    c.kind = Kind::Event;
    c.session = s;
    c.value = value;
    c.userdata = user;
    record(std::move(c));
}

// The dispatcher only hands the session on, so a stand-in address will do.
alignas(16) unsigned char g_session_stub[256];
int g_user_stub;
mirv_session_s* const kSession = reinterpret_cast<mirv_session_s*>(g_session_stub);
void* const kUser = &g_user_stub;

// ---- Messages as the camera sends them ---------------------------------------

// A head with the result the camera puts on what it sends.
AppHead head(uint32_t command, uint8_t stream = 0) {
    AppHead h;
    h.command = command;
    h.stream = stream;
    h.result = 100;
    return h;
}

// The head as it is (its length too), then the payload.
Bytes rawMessage(const AppHead& h, const Bytes& payload) {
    Bytes m = h.encode();
    m.insert(m.end(), payload.begin(), payload.end());
    return m;
}

// The head with the payload's length, then the payload: every message is
// exactly as long as it says, so a read past its end shows under ASan.
Bytes appMessage(AppHead h, const Bytes& payload) {
    h.length = static_cast<uint32_t>(payload.size());
    return rawMessage(h, payload);
}

Bytes appMessage(uint32_t command, const Bytes& payload = {}) { return appMessage(head(command), payload); }

// Media payloads whose unread header and padding bytes are 0xEE, so that
// reading one of them by mistake shows.
WireFault filled(WireFault fault) {
    fault.fill = 0xEE;
    return fault;
}
Bytes newMedia(const MediaFrame& f, const WireFault& fault = {}) {
    return fake_drevik::encodeNewMedia(f, filled(fault));
}
Bytes oldVideo(const MediaFrame& f, const WireFault& fault = {}) {
    return fake_drevik::encodeOldVideo(f, filled(fault));
}
Bytes oldAudio(const MediaFrame& f, const WireFault& fault = {}) {
    return fake_drevik::encodeOldAudio(f, filled(fault));
}

MediaFrame frameOf(uint8_t type, Bytes data) {
    MediaFrame f;
    f.type = type;
    f.data = std::move(data);
    return f;
}

MediaFrame video(uint8_t type, uint64_t timestamp, uint16_t codec, uint16_t width, uint16_t height, uint16_t pic_c,
                 uint16_t pic_d, uint16_t pic_e, Bytes data) {
    MediaFrame f = frameOf(type, std::move(data));
    f.timestamp = timestamp;
    f.codec = codec;
    f.width = width;
    f.height = height;
    f.value_c = pic_c;
    f.value_d = pic_d;
    f.value_e = pic_e;
    return f;
}

MediaFrame audio(uint64_t timestamp, uint16_t codec, uint16_t channels, uint32_t rate, uint32_t width, Bytes data) {
    MediaFrame f = frameOf(fake_drevik::kAudioFrame, std::move(data));
    f.timestamp = timestamp;
    f.codec = codec;
    f.channels = channels;
    f.sample_rate = rate;
    f.sample_width = width;
    return f;
}

// Old formats: the offset field, the declared length, and how far past the
// 32-byte header the data really starts.
WireFault oldLayout(uint32_t offset, uint32_t declared, size_t data_at) {
    WireFault w;
    w.data_offset = offset;
    w.declared_length = declared;
    w.padding = data_at - fake_drevik::kOldMediaHeader;
    return w;
}

// The warning lines name the session as %p does and the value in hex.
std::string sessionLine(const char* what, uint32_t value) {
    char line[160];
    std::snprintf(line, sizeof line, "session %p recv unknown %s %x", static_cast<void*>(kSession), what, value);
    return line;
}
std::string unknownCmd(uint32_t command) { return sessionLine("cmd", command); }
std::string unknownType(uint32_t type) { return sessionLine("frame type", type); }

bool logged(const std::vector<LogLine>& lines, uint32_t level, const std::string& text) {
    for (const auto& l : lines)
        if (l.level == level && l.text.find(text) != std::string::npos) return true;
    return false;
}

bool anyAtOrBelow(const std::vector<LogLine>& lines, uint32_t level) {
    for (const auto& l : lines)
        if (l.level <= level) return true;
    return false;
}

bool fromDispatch(const std::vector<LogLine>& lines) {
    for (const auto& l : lines)
        if (l.text.find("[DREVIK]") != std::string::npos || l.text.find("[MIRV_COM]") != std::string::npos)
            return true;
    return false;
}

std::string describe(const std::vector<LogLine>& lines) {
    std::string out;
    for (const auto& l : lines) out += std::to_string(l.level) + ": " + l.text;
    return out;
}

void dispatch(uint8_t stream, const Bytes& message, uint8_t channel = kChannel) {
    _func_recv_data_callback(kSession, channel, stream, message.data(), static_cast<uint32_t>(message.size()), kUser);
}

// Dispatches `message` and takes the one callback it gave.
::testing::AssertionResult dispatchOnce(uint8_t stream, const Bytes& message, Call& got, uint8_t channel = kChannel) {
    dispatch(stream, message, channel);
    const auto all = takeCalls();
    if (all.size() != 1) return ::testing::AssertionFailure() << all.size() << " callbacks instead of one";
    got = all[0];
    return ::testing::AssertionSuccess();
}

// A callback of `kind` that handed on the session and userdata it was given.
void expectCall(const Call& c, Kind kind) {
    EXPECT_EQ(c.kind, kind);
    EXPECT_EQ(c.session, kSession);
    EXPECT_EQ(c.userdata, kUser);
}

class DrevikDispatch : public drevik_test::CommandSession {
protected:
    void SetUp() override {
        CommandSession::SetUp();
        takeCalls();
    }
    void installAll() {
        init_.live_data_cb = onLive;
        init_.vod_query_cb = onVodQuery;
        init_.vod_data_cb = onVodData;
        init_.download_data_cb = onDownload;
        init_.alarm_cb = onAlarm;
        init_.disk_format_cb = onDiskFormat;
        init_.event_cb = onEvent;
    }
};

class DrevikDispatchAll : public DrevikDispatch {
protected:
    void SetUp() override {
        DrevikDispatch::SetUp();
        installAll();
        start();
        LogCapture::take();
    }
};

// ---- Media headers ----------------------------------------------------------

struct ExpectedFrame {
    uint32_t type;
    uint64_t timestamp;
    uint16_t codec;
    bool audio;
    // video
    uint16_t width, height, pic_c, pic_d, pic_e;
    // audio
    uint16_t channels;
    uint32_t rate, sample_width;
};

void expectFrame(const Call& c, const ExpectedFrame& e, const uint8_t* data, const Bytes& bytes) {
    ASSERT_TRUE(c.has_frame);
    EXPECT_EQ(c.frame.frame_type, e.type);
    EXPECT_EQ(c.frame.data_len, bytes.size());
    EXPECT_EQ(c.data, data) << "the frame points into the message";
    EXPECT_EQ(c.bytes, bytes);
    EXPECT_EQ(c.session, kSession);
    EXPECT_EQ(c.userdata, kUser);
    if (e.type == 5) return;  // type, length and data only
    EXPECT_EQ(c.frame.timestamp, e.timestamp);
    EXPECT_EQ(c.frame.codec, e.codec);
    if (e.audio) {
        EXPECT_EQ(c.frame.audio.channel_count, e.channels);
        EXPECT_EQ(c.frame.audio.sample_rate, e.rate);
        EXPECT_EQ(c.frame.audio.sample_width, e.sample_width);
    } else {
        EXPECT_EQ(c.frame.video.width, e.width);
        EXPECT_EQ(c.frame.video.height, e.height);
        EXPECT_EQ(c.frame.video.pic_c, e.pic_c);
        EXPECT_EQ(c.frame.video.pic_d, e.pic_d);
        EXPECT_EQ(c.frame.video.pic_e, e.pic_e);
    }
}

// What the receiver makes of an old video header: its fields as they are.
ExpectedFrame oldVideoFrame(const MediaFrame& f) {
    return {f.type, f.timestamp, f.codec, false, f.width, f.height, f.value_c, f.value_d,
            static_cast<uint16_t>(f.value_e & 0xFF), 0, 0, 0};
}

struct NewFormatCase {
    const char* name;
    MediaFrame frame;
    size_t trailing;  // bytes after the declared frame
    ExpectedFrame want;
};

MediaFrame otherData() {
    MediaFrame f = frameOf(fake_drevik::kDataFrame, pattern(12, 0x31));
    f.timestamp = 1;
    f.codec = 2;
    return f;
}

const NewFormatCase kNewFormat[] = {
    {"video type 0",
     video(0, 0x0123456789ABCDEFull, 0x1A2B, 1920, 1080, 0x0019, 0x0DAD, 0xBEEF, pattern(11, 0x31)),
     0,
     {0, 0x0123456789ABCDEFull, 0x1A2B, false, 1920, 1080, 0x0019, 0x0DAD, 0xBEEF, 0, 0, 0}},
    {"video type 1 with bytes after the frame",
     video(1, 42, 0x0060, 640, 480, 0x0301, 0x0102, 0x0304, pattern(5, 0x31)),
     9,
     {1, 42, 0x0060, false, 640, 480, 0x0301, 0x0102, 0x0304, 0, 0, 0}},
    {"video type 2", video(2, 7, 0xFFFE, 1, 2, 3, 4, 5, pattern(1, 0x31)), 0, {2, 7, 0xFFFE, false, 1, 2, 3, 4, 5, 0, 0, 0}},
    {"audio with two channels",
     audio(0x1122334455667788ull, 0x0007, 2, 16000, 0x10, pattern(6, 0x31)),
     0,
     {4, 0x1122334455667788ull, 0x0007, true, 0, 0, 0, 0, 0, 2, 16000, 0x10}},
    {"audio channel count 0 is 1",
     audio(99, 0x0008, 0, 8000, 3, pattern(3, 0x31)),
     0,
     {4, 99, 0x0008, true, 0, 0, 0, 0, 0, 1, 8000, 3}},
    {"other data", otherData(), 4, {5, 0, 0, false, 0, 0, 0, 0, 0, 0, 0, 0}},
};

TEST_F(DrevikDispatchAll, NewFormatFramesReachTheLiveAndThePlaybackCallback) {
    for (const auto& c : kNewFormat) {
        SCOPED_TRACE(c.name);
        Bytes payload = newMedia(c.frame);
        payload.resize(payload.size() + c.trailing, 0xEE);

        const Bytes live_msg = appMessage(head(fake_drevik::cmd::kLiveFrame, 6), payload);
        Call got;
        ASSERT_TRUE(dispatchOnce(5, live_msg, got));
        EXPECT_EQ(got.kind, Kind::Live);
        EXPECT_EQ(got.channel, kChannel);
        EXPECT_EQ(got.stream, 6) << "the header's stream byte, not the service stream";
        expectFrame(got, c.want, live_msg.data() + 64 + 40, c.frame.data);

        AppHead vod = head(fake_drevik::cmd::kPlaybackFrame);
        vod.value = 0xA5A50001;
        const Bytes vod_msg = appMessage(vod, payload);
        ASSERT_TRUE(dispatchOnce(8, vod_msg, got));
        EXPECT_EQ(got.kind, Kind::VodData);
        EXPECT_EQ(got.channel, kChannel);
        EXPECT_EQ(got.playback_id, 0xA5A50001u);
        expectFrame(got, c.want, vod_msg.data() + 64 + 40, c.frame.data);
    }
    EXPECT_FALSE(anyAtOrBelow(LogCapture::take(), 2));
}

// One old-format frame per case through the live callback: fields, and the
// data found where the offset field says.
struct OldFormatCase {
    const char* name;
    MediaFrame frame;
    size_t padding;  // between the 32-byte header and the data
    ExpectedFrame want;
};

void expectOldFormat(uint8_t service_stream, uint32_t command, uint8_t head_stream, const OldFormatCase& c) {
    SCOPED_TRACE(c.name);
    const WireFault layout = fake_drevik::padded(c.padding);
    const Bytes payload = command == fake_drevik::cmd::kLiveAudioOld ? oldAudio(c.frame, layout)
                                                                     : oldVideo(c.frame, layout);
    const Bytes msg = appMessage(head(command, head_stream), payload);
    Call got;
    ASSERT_TRUE(dispatchOnce(service_stream, msg, got));
    EXPECT_EQ(got.kind, Kind::Live);
    EXPECT_EQ(got.stream, head_stream);
    expectFrame(got, c.want, msg.data() + 64 + 32 + c.padding, c.frame.data);
}

TEST_F(DrevikDispatchAll, OldVideoHeaderTakesItsFieldsAndItsOffset) {
    const MediaFrame frames[] = {
        video(1, 0x0102030405060708ull, 0x0060, 1280, 720, 0x2222, 0x1111, 0x33, pattern(9, 0x50)),
        video(0, 5, 0x0061, 352, 288, 0x0B0B, 0xA0A0, 0xFE, pattern(17, 0x50)),
        video(2, 7, 0x0001, 2, 3, 5, 4, 6, pattern(1, 0x50)),
    };
    const OldFormatCase cases[] = {
        {"data right behind the header", frames[0], 0, oldVideoFrame(frames[0])},
        {"data further on", frames[1], 12, oldVideoFrame(frames[1])},
        {"frame type kept as it is", frames[2], 4, oldVideoFrame(frames[2])},
    };
    for (const auto& c : cases) expectOldFormat(0, fake_drevik::cmd::kLiveVideoOld, 1, c);
    EXPECT_FALSE(anyAtOrBelow(LogCapture::take(), 2));
}

TEST_F(DrevikDispatchAll, OldAudioHeaderTakesItsFieldsAndItsOffset) {
    // The codec field is 4 bytes, of which only the lower half is the codec:
    // the upper half is unread, so 0xEE.
    const OldFormatCase cases[] = {
        {"channel count 0 is 1, lower half of the codec", audio(0x99887766ull, 0x0011, 0, 8000, 3, pattern(6, 0x70)),
         8, {4, 0x99887766ull, 0x0011, true, 0, 0, 0, 0, 0, 1, 8000, 3}},
        {"two channels right behind the header", audio(1234, 0x0007, 2, 48000, 16, pattern(160, 0x70)), 0,
         {4, 1234, 0x0007, true, 0, 0, 0, 0, 0, 2, 48000, 16}},
    };
    for (const auto& c : cases) expectOldFormat(7, fake_drevik::cmd::kLiveAudioOld, 2, c);
}

TEST_F(DrevikDispatchAll, StreamDescriptionIsTheWholePayloadAsOtherData) {
    const Bytes text = fake_drevik::encodeStreamDescription("{\"v\":1}");
    const Bytes msg = appMessage(head(fake_drevik::cmd::kStreamDescription, 4), text);
    Call got;
    ASSERT_TRUE(dispatchOnce(4, msg, got));
    EXPECT_EQ(got.stream, 4);
    expectFrame(got, {5, 0, 0, false, 0, 0, 0, 0, 0, 0, 0, 0}, msg.data() + 64, text);
}

TEST_F(DrevikDispatchAll, LiveCallbackGetsTheHeaderStreamByteOnEveryLiveStream) {
    const Bytes payload = newMedia(frameOf(0, {1, 2}));
    const struct {
        uint8_t service_stream, head_stream, channel;
    } cases[] = {{3, 1, 0}, {0, 5, 1}, {7, 0, 31}, {2, 200, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "stream " << int(c.service_stream) << " byte " << int(c.head_stream));
        Call got;
        ASSERT_TRUE(dispatchOnce(c.service_stream, appMessage(head(fake_drevik::cmd::kLiveFrame, c.head_stream), payload),
                                 got, c.channel));
        EXPECT_EQ(got.stream, c.head_stream);
        EXPECT_EQ(got.channel, c.channel);
    }
}

// Frames that are dropped: no callback, and for unknown types the warning.
TEST_F(DrevikDispatchAll, UnknownFrameTypesAndEmptyOtherDataAreDropped) {
    struct Case {
        uint8_t type;
        uint32_t length;
        bool warned;
    } cases[] = {{3, 4, true}, {6, 4, true}, {0xFF, 4, true}, {5, 0, false}};
    for (const auto& c : cases) {
        for (const auto& route : {std::pair<uint8_t, uint32_t>{1, fake_drevik::cmd::kLiveFrame},
                                  {8, fake_drevik::cmd::kPlaybackFrame}}) {
            SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " stream " << int(route.first));
            dispatch(route.first, appMessage(route.second, newMedia(frameOf(c.type, pattern(c.length, 1)))));
            EXPECT_TRUE(takeCalls().empty());
            const auto lines = LogCapture::take();
            if (c.warned) {
                EXPECT_TRUE(logged(lines, 2, unknownType(c.type))) << describe(lines);
            }
        }
    }
}

// A media header whose frame, or which itself, reaches past the payload is
// never handed on; the message is dropped with a warning.
TEST_F(DrevikDispatchAll, FramesReachingPastThePayloadAreDropped) {
    auto newFormat = [](uint8_t type, uint32_t declared, size_t present) {
        return newMedia(frameOf(type, pattern(present, 2)), fake_drevik::declaredLength(declared));
    };
    auto newCut = [](size_t n) { return newMedia(frameOf(0, {}), fake_drevik::cutTo(n)); };
    auto oldVideoAt = [](uint32_t offset, uint32_t declared, size_t data_at, size_t present) {
        return oldVideo(frameOf(0, pattern(present, 3)), oldLayout(offset, declared, data_at));
    };
    auto oldAudioAt = [](uint16_t offset, uint32_t declared, size_t data_at, size_t present) {
        return oldAudio(frameOf(fake_drevik::kAudioFrame, pattern(present, 4)), oldLayout(offset, declared, data_at));
    };
    auto oldCut = [](Bytes (*encode)(const MediaFrame&, const WireFault&), uint8_t type) {
        return encode(frameOf(type, {}), fake_drevik::cutTo(31));
    };
    struct Case {
        const char* name;
        uint32_t command;
        Bytes payload;
    };
    const Case cases[] = {
        {"new: header alone is short", 0x11011002, newCut(39)},
        {"new: one byte more than there is", 0x11011002, newFormat(0, 11, 10)},
        {"new: no frame bytes at all", 0x11011002, newFormat(4, 1, 0)},
        {"new: other data too long", 0x11011002, newFormat(5, 100, 99)},
        {"new: length that wraps with the header", 0x11011002, newFormat(1, 0xFFFFFFD8u, 8)},
        {"new: largest length", 0x11011002, newFormat(2, 0xFFFFFFFFu, 8)},
        {"playback: one byte more than there is", 0x11031006, newFormat(1, 3, 2)},
        {"playback: header alone is short", 0x11031006, newCut(20)},
        {"old video: header alone is short", 0x10061002, oldCut(oldVideo, 0)},
        {"old video: one byte more than there is", 0x10061002, oldVideoAt(32, 5, 32, 4)},
        {"old video: offset past the end", 0x10061002, oldVideoAt(40, 1, 36, 0)},
        {"old video: offset that wraps", 0x10061002, oldVideoAt(0xFFFFFFFFu, 2, 32, 8)},
        {"old video: length that wraps", 0x10061002, oldVideoAt(36, 0xFFFFFFF0u, 36, 8)},
        {"old audio: header alone is short", 0x10081002, oldCut(oldAudio, fake_drevik::kAudioFrame)},
        {"old audio: one byte more than there is", 0x10081002, oldAudioAt(40, 10, 40, 9)},
        {"old audio: largest offset", 0x10081002, oldAudioAt(0xFFFF, 1, 32, 8)},
        {"old audio: length that wraps", 0x10081002, oldAudioAt(32, 0xFFFFFFF8u, 32, 16)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint8_t stream = c.command == 0x11031006 ? 8 : 2;
        dispatch(stream, appMessage(c.command, c.payload));
        EXPECT_TRUE(takeCalls().empty());
        const auto lines = LogCapture::take();
        EXPECT_TRUE(anyAtOrBelow(lines, 2)) << "dropped with a warning";
    }
}

// The same frames, cut exactly at the declared end, are fine.
TEST_F(DrevikDispatchAll, FramesEndingAtThePayloadEndAreDelivered) {
    const std::pair<uint32_t, Bytes> cases[] = {
        {0x11011002, newMedia(frameOf(0, pattern(10, 5)))},
        {0x10061002, oldVideo(frameOf(0, pattern(10, 5)), fake_drevik::padded(4))},
        {0x10081002, oldAudio(frameOf(fake_drevik::kAudioFrame, pattern(10, 5)), fake_drevik::padded(8))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.first);
        Call got;
        ASSERT_TRUE(dispatchOnce(0, appMessage(c.first, c.second), got));
        EXPECT_EQ(got.bytes, pattern(10, 5));
    }
}

// ---- Playback, download, notices ---------------------------------------------

TEST_F(DrevikDispatchAll, PlaybackWithoutPayloadGivesNoFrame) {
    AppHead h = head(0x11031006);
    h.value = 4242;
    Call got;
    ASSERT_TRUE(dispatchOnce(8, appMessage(h, {}), got));
    expectCall(got, Kind::VodData);
    EXPECT_EQ(got.playback_id, 4242u);
    EXPECT_FALSE(got.has_frame);
}

TEST_F(DrevikDispatchAll, LiveWithoutPayloadIsDroppedSilently) {
    for (uint32_t command : {0x11011002u, 0x10061002u, 0x10081002u, 0x10061004u}) {
        SCOPED_TRACE(command);
        dispatch(1, appMessage(command, {}));
        EXPECT_TRUE(takeCalls().empty());
    }
    EXPECT_FALSE(anyAtOrBelow(LogCapture::take(), 2));
}

// Payload callbacks: the payload itself (pointer into the message) and its length.
TEST_F(DrevikDispatchAll, DownloadAndAlarmCarryThePayload) {
    const struct {
        uint8_t stream;
        uint32_t command;
        size_t size;
        Kind kind;
    } cases[] = {
        {9, 0x11051002, 1000, Kind::Download},
        {9, 0x11051002, 0, Kind::Download},
        {16, 0x10261005, 33, Kind::Alarm},
        {16, 0x10261000, 1, Kind::Alarm},
        {16, 0x1026FFFF, 2, Kind::Alarm},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.command << " size " << std::dec << c.size);
        const Bytes payload = pattern(c.size, 9);
        const Bytes msg = appMessage(c.command, payload);
        Call got;
        ASSERT_TRUE(dispatchOnce(c.stream, msg, got));
        expectCall(got, c.kind);
        EXPECT_EQ(got.channel, kChannel);
        EXPECT_EQ(got.bytes, payload);
        if (c.size > 0) {
            EXPECT_EQ(got.data, msg.data() + 64);
        }
    }
}

TEST_F(DrevikDispatchAll, AlarmWithoutPayloadCallsNothing) {
    dispatch(16, appMessage(0x10261005, {}));
    EXPECT_TRUE(takeCalls().empty());
}

TEST_F(DrevikDispatchAll, ProgressAndEventNoticesCarryTheValue) {
    const struct {
        uint32_t command;
        uint32_t value;
        size_t payload;
        Kind kind;
    } cases[] = {
        {0x10171002, 57, 0, Kind::DiskFormat},
        {0x10171002, 100, 4, Kind::DiskFormat},
        {0x10281000, 0x2A, 0, Kind::Event},
        {0x10281000, 7, 12, Kind::Event},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.command << " " << c.value);
        AppHead h = head(c.command);
        h.value = c.value;
        Call got;
        ASSERT_TRUE(dispatchOnce(16, appMessage(h, pattern(c.payload, 0)), got));
        expectCall(got, c.kind);
        EXPECT_EQ(got.value, static_cast<int>(c.value));
    }
}

// ---- Replies and waiters -----------------------------------------------------

// A busy waiter with a reply buffer, as a request on the stand-in session
// holds it.
struct Waiter {
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;
    Waiter() : w(mirv_msg_userdata_new_session(drevik_reply_session(kSession), &head, buf, &len)) {}
    ~Waiter() {
        if (w) mirv_msg_userdata_wait_and_free(w, 0);
    }
    uint64_t token() const { return mirv_msg_userdata_token(w); }
    // The request's result now: 114 when nothing reached it.
    int finish() {
        const int r = mirv_msg_userdata_wait_and_free(w, 0);
        w = nullptr;
        return r;
    }
    mirv_msg_head_s head{};
    uint8_t buf[64] = {};
    uint32_t len = sizeof buf;
    mirv_msg_userdata_s* w;
};

TEST_F(DrevikDispatchAll, RepliesReachTheirWaiterByToken) {
    const struct {
        const char* name;
        uint32_t command;
        bool answered;
    } cases[] = {
        {"lowest reply group", 0x10020001, true},      {"a configuration reply", 0x10101000, true},
        {"highest reply group", 0xFFFE1000, true},     {"group below the replies", 0x10011000, false},
        {"group 0", 0x00001234, false},                {"group 0xFFFF", 0xFFFF1000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Waiter waiter;
        ASSERT_NE(waiter.w, nullptr);
        AppHead h = head(c.command);
        h.result = 123;
        h.token = waiter.token();
        dispatch(16, appMessage(h, {'o', 'k'}));
        EXPECT_TRUE(takeCalls().empty());
        if (c.answered) {
            EXPECT_EQ(waiter.finish(), 123);
            EXPECT_EQ(waiter.len, 2u);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(waiter.buf), 2), "ok");
            EXPECT_EQ(waiter.head.command, c.command);
        } else {
            EXPECT_EQ(waiter.finish(), 114) << "no waiter is disturbed";
        }
        const auto lines = LogCapture::take();
        if (!c.answered) {
            EXPECT_TRUE(logged(lines, 2, unknownCmd(c.command))) << describe(lines);
        }
    }
}

TEST_F(DrevikDispatchAll, ReplyWithTokenZeroChangesNothing) {
    Waiter waiter;
    ASSERT_NE(waiter.w, nullptr);
    const uint32_t busy = mirv_msg_userdata_busy_count();
    AppHead h = head(0x10101000);
    dispatch(16, appMessage(h, {'x'}));
    EXPECT_TRUE(takeCalls().empty());
    EXPECT_EQ(mirv_msg_userdata_busy_count(), busy);
    EXPECT_EQ(waiter.finish(), 114);
    EXPECT_EQ(waiter.len, sizeof waiter.buf) << "the reply buffer was not touched";
    EXPECT_FALSE(anyAtOrBelow(LogCapture::take(), 2));
}

// Notices go to their callbacks only, even when they carry a waiter's token,
// and a reply arriving on a media stream is no reply.
TEST_F(DrevikDispatchAll, NoticesAndMediaStreamsNeverAnswerAWaiter) {
    const struct {
        uint8_t stream;
        uint32_t command;
        size_t calls;
    } cases[] = {
        {16, 0x10261005, 1}, {16, 0x10171002, 1}, {16, 0x10281000, 1},
        {0, 0x10101000, 0},  {8, 0x10101000, 0},  {9, 0x10101000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.stream) << " " << std::hex << c.command);
        Waiter waiter;
        AppHead h = head(c.command);
        h.token = waiter.token();
        dispatch(c.stream, appMessage(h, {'{', '}'}));
        EXPECT_EQ(takeCalls().size(), c.calls);
        EXPECT_EQ(waiter.finish(), 114);
    }
}

TEST_F(DrevikDispatchAll, PlaybackQueryReplyReachesTheWaiterAndTheCallback) {
    const Bytes json = {'{', '"', 'n', '"', ':', '3', '}'};
    Waiter waiter;
    AppHead h = head(0x11031000);
    h.result = 100;
    h.value = 77;
    h.token = waiter.token();
    const Bytes msg = appMessage(h, json);
    Call got;
    ASSERT_TRUE(dispatchOnce(16, msg, got));
    EXPECT_EQ(got.kind, Kind::VodQuery);
    EXPECT_EQ(got.playback_id, 77u);
    EXPECT_EQ(got.channel, kChannel);
    EXPECT_EQ(got.bytes, json);
    EXPECT_EQ(got.data, msg.data() + 64);
    EXPECT_EQ(waiter.finish(), 100);
    EXPECT_EQ(Bytes(waiter.buf, waiter.buf + waiter.len), json);

    // Without a token, or with one no request holds, only the callback;
    // without payload only the waiter.
    for (uint64_t token : {uint64_t{0}, uint64_t{0x00C0FFEE12345678}}) {
        h.token = token;
        h.value = 78;
        ASSERT_TRUE(dispatchOnce(16, appMessage(h, json), got));
        EXPECT_EQ(got.playback_id, 78u);
    }

    Waiter empty;
    h.token = empty.token();
    h.result = 131;
    dispatch(16, appMessage(h, {}));
    EXPECT_TRUE(takeCalls().empty());
    EXPECT_EQ(empty.finish(), 131);
    EXPECT_EQ(empty.len, 0u);
}

// ---- Streams, commands and headers that are not ours ---------------------

TEST_F(DrevikDispatchAll, UnknownStreamsAndCommandsAreReported) {
    const Bytes frame = appMessage(0x11011002, newMedia(frameOf(0, {1, 2})));
    const struct {
        const char* name;
        uint8_t stream;
        Bytes message;
        uint32_t level;
        std::string line;  // empty: no line of the library interface or the header check
    } cases[] = {
        {"stream 12", 12, frame, 1, "unknown stream 0xc"},
        {"stream 17", 17, frame, 1, "unknown stream 0x11"},
        {"stream 254", 254, frame, 1, "unknown stream 0xfe"},
        {"stream 255", 255, frame, 0, ""},
        {"stream 255, a reply", 255, appMessage(0x10101000, {}), 0, ""},
        {"live, unknown command", 0, appMessage(0x11011003, {1}), 2,
         unknownCmd(0x11011003)},
        {"live, a reply command", 5, appMessage(0x10101000, {1}), 2,
         unknownCmd(0x10101000)},
        {"playback, a live command", 8, frame, 2, unknownCmd(0x11011002)},
        {"download, a playback command", 9, appMessage(0x11031006, {}), 2,
         unknownCmd(0x11031006)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dispatch(c.stream, c.message);
        EXPECT_TRUE(takeCalls().empty());
        const auto lines = LogCapture::take();
        if (c.line.empty()) {
            // The streams service's own threads may log their start-up late on
            // a busy machine; only the dispatcher's tags must stay silent.
            EXPECT_FALSE(fromDispatch(lines)) << describe(lines);
        } else {
            EXPECT_TRUE(logged(lines, c.level, c.line)) << describe(lines);
        }
    }
}

TEST_F(DrevikDispatchAll, InvalidHeadersAreDroppedWithTheCheckLine) {
    const Bytes payload = newMedia(frameOf(0, {1, 2, 3, 4}));
    AppHead h = head(0x11011002);
    const Bytes good = appMessage(h, payload);
    AppHead bad_magic = h;
    bad_magic.magic = 0x6E7F8A9C;
    AppHead longer = h;
    longer.length = static_cast<uint32_t>(payload.size() + 1);
    AppHead shorter = h;
    shorter.length = static_cast<uint32_t>(payload.size() - 1);
    const Bytes short_head(good.begin(), good.begin() + 63);
    AppHead alarm_longer = head(0x10261005);
    alarm_longer.length = 3;
    const struct {
        const char* name;
        uint8_t stream;
        Bytes message;
        std::string line;
    } cases[] = {
        {"magic", 1, appMessage(bad_magic, payload), "invalid msg flag 6e7f8a9c"},
        {"length field too large", 1, rawMessage(longer, payload),
         "invalid msg length 64, " + std::to_string(payload.size() + 1)},
        {"length field too small", 1, rawMessage(shorter, payload),
         "invalid msg length 64, " + std::to_string(payload.size() - 1)},
        {"63 bytes", 1, short_head, "invalid msg"},
        {"alarm with a wrong length", 16, rawMessage(alarm_longer, {'{', '}'}), "invalid msg length 64, 3, 66"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dispatch(c.stream, c.message);
        EXPECT_TRUE(takeCalls().empty());
        const auto lines = LogCapture::take();
        EXPECT_TRUE(logged(lines, 1, c.line)) << describe(lines);
    }
    _func_recv_data_callback(kSession, 0, 16, nullptr, 0, kUser);
    EXPECT_TRUE(takeCalls().empty());
    EXPECT_TRUE(logged(LogCapture::take(), 1, "invalid msg")) << "no message at all";
}

// ---- Callbacks not installed -------------------------------------------------

TEST_F(DrevikDispatch, MessagesForCallbacksNotInstalledAreDropped) {
    start();
    LogCapture::take();
    const Bytes media = newMedia(frameOf(1, {1, 2, 3}));
    Waiter waiter;
    AppHead query = head(0x11031000);
    query.token = waiter.token();
    query.result = 100;
    const std::pair<uint8_t, Bytes> cases[] = {
        {0, appMessage(0x11011002, media)},
        {1, appMessage(0x10061002, oldVideo(frameOf(2, {1, 2})))},
        {2, appMessage(0x10081002, oldAudio(frameOf(fake_drevik::kAudioFrame, {1, 2})))},
        {3, appMessage(0x10061004, {'x'})},
        {8, appMessage(0x11031006, media)},
        {8, appMessage(0x11031006, {})},
        {9, appMessage(0x11051002, {1})},
        {16, appMessage(0x10261005, {'{', '}'})},
        {16, appMessage(0x10171002, {})},
        {16, appMessage(0x10281000, {})},
        {16, appMessage(query, {'{', '}'})},
    };
    for (const auto& c : cases) dispatch(c.first, c.second);
    EXPECT_TRUE(calls().empty());
    const auto lines = LogCapture::take();
    EXPECT_FALSE(anyAtOrBelow(lines, 2)) << describe(lines);
    EXPECT_EQ(waiter.finish(), 100) << "the query reply still reaches its request";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(waiter.buf), waiter.len), "{}");
}

// ---- Over a real session -----------------------------------------------------

class DrevikDispatchSession : public DrevikDispatchAll {
protected:
    void SetUp() override {
        DrevikDispatchAll::SetUp();
        drevik_connect_param_s p = drevik_test::loginParam(camera_, 0x00020002);
        p.userdata = kUser;
        ASSERT_EQ(drevik_connect(&p, &session_), 100);
        takeCalls();
    }

    fake_drevik::Camera camera_;
    mirv_session_s* session_ = nullptr;
};

TEST_F(DrevikDispatchSession, BrokenFramesAreDroppedAndTheSessionGoesOn) {
    using fake_drevik::MediaFormat;
    camera_.sendLiveFrame(0, 2, 1, frameOf(0, pattern(499, 1)), MediaFormat::New, fake_drevik::declaredLength(500));
    camera_.sendLiveFrame(0, 2, 1, frameOf(0, pattern(99, 1)), MediaFormat::Old, fake_drevik::declaredLength(100));
    camera_.sendLiveFrame(0, 2, 1, frameOf(fake_drevik::kAudioFrame, pattern(4, 1)), MediaFormat::Old,
                          fake_drevik::dataOffset(0x7000));

    MediaFrame good = frameOf(1, pattern(300, 0x40));
    good.codec = 96;
    camera_.sendLiveFrame(0, 2, 1, good);
    const Bytes& data = good.data;

    // The good frame went last on the same ordered link, and frames are
    // handed out in turn on one thread: whatever the broken ones caused came
    // before it.
    ASSERT_TRUE(waitUntil([] { return !calls().empty(); }));
    const auto got = calls();
    ASSERT_EQ(got.size(), 1u) << "only the good frame";
    EXPECT_EQ(got[0].kind, Kind::Live);
    EXPECT_EQ(got[0].session, session_);
    EXPECT_EQ(got[0].userdata, kUser);
    EXPECT_EQ(got[0].stream, 1);
    EXPECT_EQ(got[0].frame.frame_type, 1u);
    EXPECT_EQ(got[0].frame.codec, 96);
    EXPECT_EQ(got[0].bytes, data);
    EXPECT_EQ(mirv_client_online_count(), 1u);
    EXPECT_EQ(_drevik_send_req_recv_rsp(session_, 0, 0x10101000, 0, 0, nullptr, 0, 3000, nullptr, nullptr), 100)
        << "the session still answers";
}

TEST_F(DrevikDispatchSession, PlaybackQueryReplyReachesTheWaitingQueryAndTheCallback) {
    camera_.script([](fake_drevik::CameraScript& s) { s.replies[0x11021000].answer = false; });
    const std::string ask = "{\"day\":\"2026-01-02\"}";
    auto query = std::async(std::launch::async, [&] {
        return drevik_vod_query(session_, 1, 0x5150, reinterpret_cast<const uint8_t*>(ask.data()),
                                static_cast<uint32_t>(ask.size()));
    });
    ASSERT_TRUE(camera_.waitFor([](const fake_drevik::Camera& c) {
        for (const auto& r : c.requests())
            if (r.head.command == 0x11021000) return true;
        return false;
    }));
    fake_drevik::Request request;
    for (const auto& r : camera_.requests())
        if (r.head.command == 0x11021000) request = r;
    EXPECT_EQ(request.head.value, 0x5150u);
    EXPECT_NE(request.head.token, 0u);
    const Bytes reply = {'[', '1', ',', '2', ']'};
    AppHead answer = head(0x11031000);
    answer.value = 0x5150;
    answer.token = request.head.token;
    answer.length = static_cast<uint32_t>(reply.size());
    camera_.sendApp(1, 16, answer, reply);
    ASSERT_EQ(query.wait_for(std::chrono::seconds(4)), std::future_status::ready);
    EXPECT_EQ(query.get(), 100);
    ASSERT_TRUE(waitUntil([] { return !calls().empty(); }));
    const auto got = calls();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, Kind::VodQuery);
    EXPECT_EQ(got[0].session, session_);
    EXPECT_EQ(got[0].channel, 1);
    EXPECT_EQ(got[0].playback_id, 0x5150u);
    EXPECT_EQ(got[0].bytes, reply);
}

}  // namespace
