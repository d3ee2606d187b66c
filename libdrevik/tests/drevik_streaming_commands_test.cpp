// The live commands follow the session's minor version: which requests go
// out, in which order, and which result comes back when the camera refuses
// or stays silent. The other streaming commands are in the table of
// drevik_commands_test.cpp.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "drevik_command_fixture.h"

using drevik_test::commandsOf;
using drevik_test::waitUntil;
using drevik_test::kChannel;
using drevik_test::LogCapture;
using drevik_test::responseLine;
using fake_drevik::Camera;
using fake_drevik::CameraScript;
using fake_drevik::Request;
using std::chrono::milliseconds;

namespace {

constexpr uint8_t kStream = 5;
constexpr int kSilent = -1;  // the camera does not answer the command

using LiveFn = int (*)(mirv_session_s*, uint8_t, uint8_t);

class StreamingCommands : public drevik_test::CommandSession {};

}  // namespace

TEST_F(StreamingCommands, LiveCommandsFollowTheMinorVersion) {
    start();
    struct Case {
        const char* name;
        uint16_t minor;
        LiveFn fn;
        std::vector<std::pair<uint32_t, int>> replies;  // result by command, or kSilent
        int result;
        std::vector<uint32_t> sent;
    } const cases[] = {
        {"start, minor 0", 0, drevik_live_start, {}, 100, {0x10081000, 0x10061000}},
        {"start, minor 1", 1, drevik_live_start, {}, 100, {0x10081000, 0x10061000}},
        {"start, minor 2", 2, drevik_live_start, {}, 100, {0x11001000}},
        {"start, minor 1, audio start refused", 1, drevik_live_start, {{0x10081000, 111}}, 111, {0x10081000}},
        {"start, minor 0, video start refused", 0, drevik_live_start, {{0x10061000, 130}}, 130,
         {0x10081000, 0x10061000, 0x10081001}},
        {"start, minor 1, video start refused, audio stop refused too", 1, drevik_live_start,
         {{0x10061000, 130}, {0x10081001, 131}}, 130, {0x10081000, 0x10061000, 0x10081001}},
        {"start, minor 0, video start unanswered", 0, drevik_live_start, {{0x10061000, kSilent}}, 114,
         {0x10081000, 0x10061000, 0x10081001}},
        {"start, minor 2, refused", 2, drevik_live_start, {{0x11001000, 130}}, 130, {0x11001000}},
        {"stop, minor 0", 0, drevik_live_stop, {}, 100, {0x10061001, 0x10081001}},
        {"stop, minor 1, video stop 123", 1, drevik_live_stop, {{0x10061001, 123}}, 123, {0x10061001, 0x10081001}},
        {"stop, minor 1, audio stop refused", 1, drevik_live_stop, {{0x10081001, 130}}, 130,
         {0x10061001, 0x10081001}},
        {"stop, minor 0, both refused", 0, drevik_live_stop, {{0x10061001, 123}, {0x10081001, 130}}, 123,
         {0x10061001, 0x10081001}},
        {"stop, minor 2", 2, drevik_live_stop, {}, 100, {0x11001001}},
        {"key frame, minor 0", 0, drevik_live_request_iframe, {}, 100, {0x11001003}},
        {"key frame, minor 1", 1, drevik_live_request_iframe, {}, 100, {0x10061003}},
        {"key frame, minor 2", 2, drevik_live_request_iframe, {}, 100, {0x11001003}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera camera;
        camera.script([&](CameraScript& s) {
            for (const auto& [command, result] : c.replies) {
                if (result == kSilent)
                    s.replies[command].answer = false;
                else
                    s.replies[command].result = static_cast<uint32_t>(result);
            }
        });
        mirv_session_s* session = connect(camera, 0x00020000u | c.minor);
        ASSERT_NE(session, nullptr);
        LogCapture::take();
        EXPECT_EQ(c.fn(session, kChannel, kStream), c.result);
        // Every request of the call went out before the marker's.
        ASSERT_TRUE(drevik_test::roundTrip(camera, session));
        std::vector<Request> requests = camera.requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().head.command, drevik_test::kMarkerCommand);
        requests.pop_back();
        EXPECT_EQ(commandsOf(requests), c.sent);
        for (const Request& r : requests) {
            EXPECT_EQ(r.channel, kChannel);
            EXPECT_EQ(r.stream, 16);
            EXPECT_EQ(r.head.stream, kStream) << "every live request names its stream";
            EXPECT_EQ(r.head.value, 0u);
            EXPECT_EQ(r.head.length, 0u);
            EXPECT_NE(r.head.token, 0u);
        }
        const auto lines = LogCapture::take();
        for (const auto& [command, result] : c.replies)
            EXPECT_TRUE(LogCapture::contains(lines, responseLine(session, command, result == kSilent ? 114 : result)))
                << std::hex << command;
        drevik_disconnect(session);
    }
}

// A session that is no longer online counts as minor version 0; its live
// commands fail at the send and nothing goes out.
TEST_F(StreamingCommands, ClosedSessionFailsAtTheSend) {
    start();
    Camera camera;
    mirv_session_s* session = connect(camera, 0x00020002);
    ASSERT_NE(session, nullptr);
    drevik_disconnect(session);
    ASSERT_TRUE(waitUntil([&] { return !statusesOf(session).empty(); }));
    EXPECT_EQ(statusesOf(session), std::vector<int>{116});
    const size_t before = camera.requests().size();
    for (LiveFn fn : {drevik_live_start, drevik_live_stop, drevik_live_request_iframe})
        EXPECT_EQ(fn(session, kChannel, kStream), 105);
    EXPECT_EQ(drevik_vod_start(session, kChannel, 9, nullptr, 0), 105);
    // A request sent all the same would need this long to reach the camera:
    // nothing more may follow.
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_EQ(camera.requests().size(), before);
}
