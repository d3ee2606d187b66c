// Every request export against the fake camera: what each one puts on the
// wire, how long it waits, the checks it makes first and how it copies the
// reply. The expectations are this file's own table.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "drevik_command_fixture.h"

using drevik_test::bytesOf;
using drevik_test::kChannel;
using drevik_test::LogCapture;
using drevik_test::LogLine;
using drevik_test::pattern;
using drevik_test::responseLine;
using fake_drevik::Camera;
using fake_drevik::CameraScript;
using fake_drevik::Request;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

constexpr uint8_t kStream = 2;
constexpr uint32_t kPlaybackId = 0x0BADF00Du;
constexpr uint32_t kFactoryMode = 0xA5C3u;

// How a function takes its arguments and what it puts on the wire.
enum class Shape {
    Read,      // reply buffer and length; nothing sent after the header
    Write,     // required payload, sent unchanged
    Optional,  // payload attached only when pointer and length are non-zero
    Bare,      // no payload: plain, argument-selected, value and streaming commands
    Talk,      // required payload, token 0, no wait
    Progress,  // the firmware progress query
};

// The arguments an adapter hands on to its function.
struct Io {
    const uint8_t* payload = nullptr;
    uint32_t payload_len = 0;
    uint8_t* buf = nullptr;
    uint32_t* len = nullptr;
    uint32_t* progress = nullptr;
};

using Call = int (*)(mirv_session_s*, uint8_t, Io&);

struct Row {
    const char* name;
    Shape shape;
    uint32_t command;
    uint32_t wait_ms;  // 0: none
    Call call;
    uint32_t value = 0;  // header value field
    uint8_t stream = 0;  // header stream byte
};

#define CALL(expr)                                       \
    [](mirv_session_s* s, uint8_t ch, Io& io) -> int {   \
        (void)io;                                        \
        return expr;                                     \
    }
#define READ(fn, command, wait) {#fn, Shape::Read, command, wait, CALL(fn(s, ch, io.buf, io.len))}
#define WRITE(fn, command, wait) {#fn, Shape::Write, command, wait, CALL(fn(s, ch, io.payload, io.payload_len))}
#define PLAIN(fn, command, wait) {#fn, Shape::Bare, command, wait, CALL(fn(s, ch))}
#define PLAYBACK(fn, command) {#fn, Shape::Bare, command, 5000, CALL(fn(s, ch, kPlaybackId)), kPlaybackId}
#define PLAYBACK_WITH(fn, command) \
    {#fn, Shape::Optional, command, 5000, CALL(fn(s, ch, kPlaybackId, io.payload, io.payload_len)), kPlaybackId}
#define LIVE(fn, command) {#fn, Shape::Bare, command, 5000, CALL(fn(s, ch, kStream)), 0, kStream}

// Streaming rows as a session of minor version 2 sends them (one request
// each); the older command sets have their own tests.
const Row kRows[] = {
    READ(drevik_get_system_info, 0x10101000, 5000),
    READ(drevik_get_datetime, 0x10101004, 5000),
    READ(drevik_get_auto_maintain, 0x10101005, 5000),
    READ(drevik_get_audio, 0x10101006, 5000),
    READ(drevik_get_video, 0x10101008, 5000),
    READ(drevik_get_video_color, 0x10101009, 5000),
    READ(drevik_get_video_osd, 0x1010100A, 5000),
    READ(drevik_get_video_cover, 0x1010100B, 5000),
    READ(drevik_get_ntp, 0x1010100E, 5000),
    READ(drevik_get_qwt, 0x10101015, 5000),
    READ(drevik_get_motion_detect, 0x10101017, 5000),
    READ(drevik_get_human_detect, 0x10101018, 5000),
    READ(drevik_get_alarm_in, 0x1010101B, 5000),
    READ(drevik_get_lamp, 0x1010101D, 5000),
    READ(drevik_get_gb28181, 0x1010101E, 5000),
    READ(drevik_get_wifi_strength, 0x1010101F, 30000),
    READ(drevik_get_cellular_strength, 0x10101021, 5000),
    READ(drevik_get_sound_detect, 0x10101022, 5000),

    WRITE(drevik_set_system_info, 0x10121000, 5000),
    WRITE(drevik_set_model, 0x10121001, 5000),
    WRITE(drevik_set_language, 0x10121002, 5000),
    WRITE(drevik_set_timezone, 0x10121003, 5000),
    WRITE(drevik_set_datetime, 0x10121004, 5000),
    WRITE(drevik_set_auto_maintain, 0x10121005, 5000),
    WRITE(drevik_set_audio, 0x10121006, 5000),
    WRITE(drevik_set_video, 0x10121008, 5000),
    WRITE(drevik_set_video_color, 0x10121009, 5000),
    WRITE(drevik_set_video_osd, 0x1012100A, 5000),
    WRITE(drevik_set_video_cover, 0x1012100B, 5000),
    WRITE(drevik_set_ntp, 0x1012100E, 5000),
    WRITE(drevik_set_qwt, 0x10121015, 5000),
    WRITE(drevik_set_motion_detect, 0x10121017, 5000),
    WRITE(drevik_set_human_detect, 0x10121018, 5000),
    WRITE(drevik_set_alarm_in, 0x1012101B, 5000),
    WRITE(drevik_set_lamp, 0x1012101D, 5000),
    WRITE(drevik_set_gb28181, 0x1012101E, 5000),
    WRITE(drevik_set_sound_detect, 0x10121022, 5000),

    READ(drevik_get_base_capability, 0x100E1000, 5000),
    READ(drevik_get_encoder_capability, 0x100E1001, 5000),
    READ(drevik_get_video_color_capability, 0x100E1003, 5000),
    WRITE(drevik_set_default_user, 0x10141004, 5000),
    READ(drevik_get_storage_disk_info, 0x10161000, 5000),
    PLAIN(drevik_format_storage_disk, 0x10161001, 5000),
    PLAIN(drevik_reboot, 0x10181000, 5000),
    {"drevik_reset(0)", Shape::Bare, 0x10181001, 5000, CALL(drevik_reset(s, ch, 0))},
    {"drevik_reset(7)", Shape::Bare, 0x10181002, 5000, CALL(drevik_reset(s, ch, 7))},
    PLAIN(drevik_clear_custom_data, 0x10181003, 5000),

    {"drevik_ptz_control(3, 5)", Shape::Bare, 0x101A1003, 5000, CALL(drevik_ptz_control(s, ch, 3, 5)), 5},
    WRITE(drevik_ptz_add_preset, 0x101A1010, 5000),
    WRITE(drevik_ptz_delete_preset, 0x101A1011, 5000),
    WRITE(drevik_ptz_call_preset, 0x101A1012, 5000),

    {"drevik_set_factory_test_mode", Shape::Bare, 0x10221000, 5000,
     CALL(drevik_set_factory_test_mode(s, ch, kFactoryMode)), kFactoryMode},
    PLAIN(drevik_factory_test_speaker, 0x10221001, 5000),
    {"drevik_factory_test_lamp(0)", Shape::Bare, 0x10221002, 5000, CALL(drevik_factory_test_lamp(s, ch, 0))},
    {"drevik_factory_test_lamp(1)", Shape::Bare, 0x10221003, 5000, CALL(drevik_factory_test_lamp(s, ch, 1))},
    {"drevik_factory_test_mic(1)", Shape::Bare, 0x10241000, 5000, CALL(drevik_factory_test_mic(s, ch, 1))},
    {"drevik_factory_test_mic(-1)", Shape::Bare, 0x10241000, 5000, CALL(drevik_factory_test_mic(s, ch, -1))},
    {"drevik_factory_test_mic(0)", Shape::Bare, 0x10241001, 5000, CALL(drevik_factory_test_mic(s, ch, 0))},
    {"drevik_factory_test_ircut(0)", Shape::Bare, 0x10241004, 5000, CALL(drevik_factory_test_ircut(s, ch, 0))},
    {"drevik_factory_test_ircut(1)", Shape::Bare, 0x10241005, 5000, CALL(drevik_factory_test_ircut(s, ch, 1))},
    PLAIN(drevik_factory_test_switch_sensor, 0x1024100C, 5000),

    WRITE(drevik_ota_start, 0x101E1000, 30000),
    PLAIN(drevik_ota_start_transfer, 0x101E1001, 30000),
    WRITE(drevik_ota_transfer_data, 0x101E1002, 5000),
    PLAIN(drevik_ota_stop_transfer, 0x101E1003, 5000),
    PLAIN(drevik_ota_start_program, 0x101E1004, 5000),
    {"drevik_ota_get_program_progress", Shape::Progress, 0x101E1005, 5000,
     CALL(drevik_ota_get_program_progress(s, ch, io.progress))},
    PLAIN(drevik_ota_stop, 0x101E1006, 5000),
    WRITE(drevik_file_upload_start, 0x10201000, 5000),
    PLAIN(drevik_file_upload_start_transfer, 0x10201001, 5000),
    WRITE(drevik_file_upload_transfer_data, 0x10201002, 5000),
    PLAIN(drevik_file_upload_stop_transfer, 0x10201003, 30000),
    PLAIN(drevik_file_upload_stop, 0x10201004, 5000),

    LIVE(drevik_live_start, 0x11001000),
    LIVE(drevik_live_stop, 0x11001001),
    LIVE(drevik_live_request_iframe, 0x11001003),
    PLAIN(drevik_talk_start, 0x100A1000, 5000),
    PLAIN(drevik_talk_stop, 0x100A1001, 5000),
    {"drevik_talk_send_data", Shape::Talk, 0x100A1002, 0,
     CALL(drevik_talk_send_data(s, ch, io.payload, io.payload_len))},
    PLAYBACK_WITH(drevik_vod_query, 0x11021000),
    PLAYBACK_WITH(drevik_vod_start, 0x11021001),
    PLAYBACK(drevik_vod_stop, 0x11021002),
    PLAYBACK(drevik_vod_pause, 0x11021003),
    PLAYBACK(drevik_vod_resume, 0x11021004),
    PLAYBACK_WITH(drevik_vod_seek, 0x11021005),
    PLAYBACK_WITH(drevik_vod_download_start, 0x11021007),
    PLAYBACK(drevik_vod_download_stop, 0x11021008),
    PLAYBACK_WITH(drevik_vod_set_speed, 0x11021009),
    {"drevik_download_start", Shape::Optional, 0x11041000, 5000,
     CALL(drevik_download_start(s, ch, io.payload, io.payload_len))},
    PLAIN(drevik_download_stop, 0x11041001, 5000),
};

#undef CALL
#undef READ
#undef WRITE
#undef PLAIN
#undef PLAYBACK
#undef PLAYBACK_WITH
#undef LIVE

bool sendsPayload(Shape shape) { return shape == Shape::Write || shape == Shape::Optional || shape == Shape::Talk; }

// A payload of the row's own, with a zero and a 0xFF byte: binary data
// must pass unchanged.
std::vector<uint8_t> payloadFor(const Row& row) {
    std::vector<uint8_t> p = bytesOf(std::string("PAYLOAD-MARKER ") + row.name);
    p.push_back(0);
    p.push_back(0xFF);
    p.push_back(0x7F);
    return p;
}

const std::vector<uint8_t> kReply = [] {
    std::vector<uint8_t> r = bytesOf("{\"REPLY-MARKER\":1}");
    r.push_back(0xFE);
    return r;
}();
const std::vector<uint8_t> kProgressReply{0x64, 0, 0, 0};

constexpr uint32_t kCapacity = 64;
const std::vector<uint8_t> kUntouched(kCapacity, 0xAA);

// A read buffer after a reply of `reply`: the reply, then zeros.
std::vector<uint8_t> filledWith(const std::vector<uint8_t>& reply) {
    std::vector<uint8_t> out(kCapacity, 0);
    std::copy_n(reply.begin(), std::min<size_t>(reply.size(), kCapacity), out.begin());
    return out;
}

class Commands : public drevik_test::CommandSession {};

}  // namespace

TEST_F(Commands, EveryExportSendsItsRowAndHandsBackTheResult) {
    start();
    Camera camera;
    mirv_session_s* session = connect(camera, 0x00020002);
    ASSERT_NE(session, nullptr);
    std::vector<LogLine> lines;
    size_t calls = 0;
    for (uint32_t result : {100u, 130u}) {
        camera.script([&](CameraScript& s) {
            s.default_reply.result = result;
            s.default_reply.payload = kReply;
            s.replies[0x101E1005].result = result;
            s.replies[0x101E1005].payload = kProgressReply;
        });
        for (const Row& row : kRows) {
            SCOPED_TRACE(std::string(row.name) + ", answered " + std::to_string(result));
            const std::vector<uint8_t> payload = payloadFor(row);
            std::vector<uint8_t> buf = kUntouched;
            uint32_t len = kCapacity;
            uint32_t progress = 77;
            Io io{payload.data(), static_cast<uint32_t>(payload.size()), buf.data(), &len, &progress};
            const size_t before = camera.requests().size();
            EXPECT_EQ(row.call(session, kChannel, io), row.wait_ms == 0 ? 100 : static_cast<int>(result));
            ++calls;
            ASSERT_TRUE(camera.waitFor([&](const Camera& c) { return c.requests().size() > before; }));
            const Request r = camera.requests()[before];
            EXPECT_EQ(r.channel, kChannel);
            EXPECT_EQ(r.stream, 16) << "requests travel on stream 16";
            EXPECT_EQ(r.head.magic, 0x6E7F8A9Bu);
            EXPECT_EQ(r.head.version, 1);
            EXPECT_EQ(r.head.flags, 0);
            EXPECT_EQ(r.head.result, 0u);
            EXPECT_EQ(r.head.command, row.command) << std::hex << r.head.command;
            EXPECT_EQ(r.head.stream, row.stream);
            EXPECT_EQ(r.head.value, row.value);
            if (sendsPayload(row.shape)) {
                EXPECT_EQ(r.payload, payload);
                EXPECT_EQ(r.head.length, payload.size());
            } else {
                EXPECT_TRUE(r.payload.empty());
                EXPECT_EQ(r.head.length, 0u);
            }
            if (row.shape == Shape::Talk) {
                EXPECT_EQ(r.head.token, 0u) << "no reply awaited, no token";
            } else {
                EXPECT_NE(r.head.token, 0u);
            }

            if (row.shape == Shape::Read) {
                EXPECT_EQ(len, kReply.size()) << "a refusal delivers its payload too";
                EXPECT_EQ(buf, filledWith(kReply));
            } else {
                EXPECT_EQ(buf, kUntouched) << "only the read shape has a buffer";
            }
            if (row.shape == Shape::Progress) {
                EXPECT_EQ(progress, result == 100 ? 100u : 0u);
            }

            std::vector<LogLine> now = LogCapture::take();
            if (row.wait_ms != 0 && result != 100) {
                EXPECT_TRUE(LogCapture::contains(now, responseLine(session, row.command, static_cast<int>(result))));
            }
            if (result == 100) {
                EXPECT_FALSE(LogCapture::contains(now, "recv response")) << "success logs no error";
            }
            lines.insert(lines.end(), now.begin(), now.end());
        }
    }
    // Every request of the calls went out before the marker's.
    ASSERT_TRUE(drevik_test::roundTrip(camera, session));
    EXPECT_EQ(camera.requests().size(), calls + 1) << "one request per call, and the marker";
    for (const LogLine& line : lines) {
        EXPECT_EQ(line.text.find("PAYLOAD-MARKER"), std::string::npos) << "payloads are never logged: " << line.text;
        EXPECT_EQ(line.text.find("REPLY-MARKER"), std::string::npos) << "replies are never logged: " << line.text;
    }
}

// The camera answers everything after 6 s; all calls run at once. The four
// long commands get their reply, every other waiting command gives up.
TEST_F(Commands, WaitClassesAgainstACameraThatAnswersAfterSixSeconds) {
    start();
    Camera camera;
    mirv_session_s* session = connect(camera, 0x00020002);
    ASSERT_NE(session, nullptr);
    camera.script([](CameraScript& s) {
        s.default_reply.delay_ms = 6000;
        s.default_reply.payload = kReply;
    });
    struct Outcome {
        int result = -1;
        Clock::duration spent{};
        std::vector<uint8_t> buf = kUntouched;
        uint32_t len = kCapacity;
        uint32_t progress = 77;
    };
    constexpr size_t kCount = std::size(kRows);
    std::vector<Outcome> outcomes(kCount);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < kCount; ++i)
        threads.emplace_back([&, i] {
            Outcome& o = outcomes[i];
            const std::vector<uint8_t> payload = payloadFor(kRows[i]);
            Io io{payload.data(), static_cast<uint32_t>(payload.size()), o.buf.data(), &o.len, &o.progress};
            const auto at = Clock::now();
            o.result = kRows[i].call(session, kChannel, io);
            o.spent = Clock::now() - at;
        });
    for (auto& t : threads) t.join();
    int long_ones = 0;
    for (size_t i = 0; i < kCount; ++i) {
        const Row& row = kRows[i];
        const Outcome& o = outcomes[i];
        SCOPED_TRACE(row.name);
        if (row.wait_ms == 30000) {
            ++long_ones;
            EXPECT_EQ(o.result, 100);
            EXPECT_GE(o.spent, milliseconds(5500)) << "the reply came after 6 s";
            if (row.shape == Shape::Read) {
                EXPECT_EQ(o.buf, filledWith(kReply));
            }
        } else if (row.wait_ms == 5000) {
            EXPECT_EQ(o.result, 114);
            EXPECT_GE(o.spent, milliseconds(4000));
            if (row.shape == Shape::Read) {
                EXPECT_EQ(o.buf, std::vector<uint8_t>(kCapacity, 0)) << "no reply: zeros";
            }
            if (row.shape == Shape::Progress) {
                EXPECT_EQ(o.progress, 0u);
            }
        } else {
            EXPECT_EQ(o.result, 100);
            EXPECT_LT(o.spent, milliseconds(2000)) << "talk data does not wait";
        }
    }
    EXPECT_EQ(long_ones, 4);
}

TEST_F(Commands, ArgumentChecksComeFirstThenLibraryThenSession) {
    Camera camera;
    // Every row's own checks; then, unless `otherwise` is 0, valid arguments
    // give `otherwise` and leave the caller's buffer alone.
    auto checkAll = [](mirv_session_s* session, int otherwise) {
        for (const Row& row : kRows) {
            SCOPED_TRACE(row.name);
            const std::vector<uint8_t> payload = pattern(8, 1);
            std::vector<uint8_t> buf = kUntouched;
            uint32_t len = kCapacity;
            uint32_t progress = 77;
            const Io valid{payload.data(), 8, buf.data(), &len, &progress};
            Io io = valid;
            switch (row.shape) {
            case Shape::Read:
                io.buf = nullptr;
                EXPECT_EQ(row.call(session, kChannel, io), 108);
                io = valid;
                io.len = nullptr;
                EXPECT_EQ(row.call(session, kChannel, io), 109);
                io = valid;
                len = 0;
                EXPECT_EQ(row.call(session, kChannel, io), 109);
                len = kCapacity;
                break;
            case Shape::Write:
            case Shape::Talk:
                io.payload = nullptr;
                EXPECT_EQ(row.call(session, kChannel, io), 108);
                io = valid;
                io.payload_len = 0;
                EXPECT_EQ(row.call(session, kChannel, io), 109);
                break;
            case Shape::Progress:
                io.progress = nullptr;
                EXPECT_EQ(row.call(session, kChannel, io), 111);
                break;
            case Shape::Optional:
            case Shape::Bare:
                break;
            }
            EXPECT_EQ(buf, kUntouched);
            if (otherwise == 0) continue;
            io = valid;
            EXPECT_EQ(row.call(session, kChannel, io), otherwise);
            EXPECT_EQ(buf, kUntouched) << "a refused call leaves the buffer alone";
            EXPECT_EQ(len, kCapacity);
            if (row.shape == Shape::Progress) {
                EXPECT_EQ(progress, 0u) << "the progress is set to 0 first";
            }
        }
        EXPECT_EQ(DREVIK_FactoryTestWifiSpeed(session, kChannel), 253);
    };

    // A refused init installs the log sink all the same.
    drevik_init_param_s refused = init_;
    refused.role = 0;
    ASSERT_EQ(drevik_init(&refused), 111);
    LogCapture::take();
    checkAll(nullptr, 101);
    const auto not_running = LogCapture::take();
    EXPECT_TRUE(LogCapture::containsAll(not_running, {"data is null", "data len is 0", "param is null",
                                                      "sdk is not running"}));

    start();
    checkAll(nullptr, 105);
    EXPECT_TRUE(LogCapture::contains(LogCapture::take(), "session is null"));

    mirv_session_s* session = connect(camera, 0x00020002);
    ASSERT_NE(session, nullptr);
    checkAll(session, 0);
    ASSERT_EQ(drevik_release(), 100);
    checkAll(session, 101);
    // A request sent all the same would need this long to reach the camera:
    // nothing more may follow.
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_TRUE(camera.requests().empty()) << "nothing reached the camera";
}

TEST_F(Commands, ReadShapeZeroesItsBufferAndCutsTheReply) {
    start();
    Camera camera;
    mirv_session_s* session = connect(camera, 0x00020002);
    ASSERT_NE(session, nullptr);
    using ReadFn = int (*)(mirv_session_s*, uint8_t, uint8_t*, uint32_t*);
    struct Case {
        const char* name;
        ReadFn fn;
        uint32_t command;
        uint32_t capacity;
        size_t reply;
        uint32_t result;
    } const cases[] = {
        {"40 bytes into 256", drevik_get_datetime, 0x10101004, 256, 40, 100},
        {"300 bytes into 16", drevik_get_system_info, 0x10101000, 16, 300, 100},
        {"a reply that fills the buffer", drevik_get_ntp, 0x1010100E, 32, 32, 100},
        {"no payload", drevik_get_video, 0x10101008, 32, 0, 100},
        {"a refusal with its payload", drevik_get_audio, 0x10101006, 64, 20, 130},
    };
    constexpr size_t kGuard = 16;  // past the capacity: never written
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> reply = pattern(c.reply, static_cast<uint8_t>(c.capacity));
        camera.script([&](CameraScript& s) {
            s.replies[c.command].result = c.result;
            s.replies[c.command].payload = reply;
        });
        std::vector<uint8_t> buf(c.capacity + kGuard, 0xAA);
        uint32_t len = c.capacity;
        EXPECT_EQ(c.fn(session, kChannel, buf.data(), &len), static_cast<int>(c.result));
        const size_t copied = std::min<size_t>(c.reply, c.capacity);
        EXPECT_EQ(len, copied);
        EXPECT_TRUE(std::equal(reply.begin(), reply.begin() + static_cast<long>(copied), buf.begin()));
        EXPECT_EQ(std::vector<uint8_t>(buf.begin() + static_cast<long>(copied), buf.begin() + c.capacity),
                  std::vector<uint8_t>(c.capacity - copied, 0))
            << "the rest of the capacity is zero, so a short text stays terminated";
        EXPECT_EQ(std::vector<uint8_t>(buf.begin() + c.capacity, buf.end()), std::vector<uint8_t>(kGuard, 0xAA))
            << "nothing beyond the capacity";
    }
}

TEST_F(Commands, OptionalPayloadNeedsPointerAndLength) {
    start();
    Camera camera;
    mirv_session_s* session = connect(camera, 0x00020002);
    ASSERT_NE(session, nullptr);
    const std::vector<uint8_t> payload = pattern(5, 9);
    for (const Row& row : kRows) {
        if (row.shape != Shape::Optional) continue;
        SCOPED_TRACE(row.name);
        for (const Io& io : {Io{payload.data(), 0}, Io{nullptr, 5}}) {
            Io args = io;
            const size_t before = camera.requests().size();
            EXPECT_EQ(row.call(session, kChannel, args), 100);
            ASSERT_EQ(camera.requests().size(), before + 1);
            const Request r = camera.requests().back();
            EXPECT_EQ(r.head.command, row.command);
            EXPECT_EQ(r.head.length, 0u);
            EXPECT_TRUE(r.payload.empty());
        }
    }
}

TEST_F(Commands, PtzCodeSelectsTheCommandAndTheParameterTravels) {
    start();
    Camera camera;
    mirv_session_s* session = connect(camera, 0x00020002);
    ASSERT_NE(session, nullptr);
    for (uint32_t code = 0; code < 16; ++code) {
        SCOPED_TRACE(code);
        const uint32_t param = 1000 * code + 7;
        EXPECT_EQ(drevik_ptz_control(session, kChannel, code, param), 100);
        const Request r = camera.requests().back();
        EXPECT_EQ(r.head.command, 0x101A1000u + code);
        EXPECT_EQ(r.head.value, param);
        EXPECT_EQ(r.head.length, 0u);
    }
}

TEST_F(Commands, ProgressIsTheReplysFirstFourBytes) {
    start();
    Camera camera;
    mirv_session_s* session = connect(camera, 0x00020002);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(drevik_ota_get_program_progress(session, kChannel, nullptr), 111);
    EXPECT_TRUE(LogCapture::contains(LogCapture::take(), "param is null"));
    EXPECT_TRUE(camera.requests().empty());
    struct Case {
        const char* name;
        uint32_t result;
        std::vector<uint8_t> reply;
        int returned;
        uint32_t progress;
    } const cases[] = {
        {"done", 100, {0x64, 0, 0, 0}, 100, 100},
        {"little-endian, longer than the area", 100, {0x2A, 0x01, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 100,
         0x12A},
        {"refused", 130, {0x64, 0, 0, 0}, 130, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camera.script([&](CameraScript& s) {
            s.replies[0x101E1005].result = c.result;
            s.replies[0x101E1005].payload = c.reply;
        });
        uint32_t progress = 77;
        EXPECT_EQ(drevik_ota_get_program_progress(session, kChannel, &progress), c.returned);
        EXPECT_EQ(progress, c.progress);
    }
}
