// The library interface against the fake camera on 127.0.0.x. The library is
// process-wide, so every case runs in a process of its own.
#include "drevik/drevik.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "drevik/drevik_request.h"
#include "drevik/mirv_client.h"
#include "drevik_command_fixture.h"
#include "fake_drevik_camera/camera.h"
#include "log_capture.h"
#include "mirv_msg.h"
#include "streams_service_app/ss_node.h"
#include "streams_service_app/streams_service_app.h"
#include "streams_test_support.h"
#include "test_keys.h"
#include "utl_log.h"

using drevik_test::bytesOf;
using drevik_test::clientNodes;
using drevik_test::waitUntil;
using drevik_test::LogCapture;
using fake_drevik::Answer;
using fake_drevik::Camera;
using fake_drevik::CameraScript;
using Clock = std::chrono::steady_clock;

namespace {

std::atomic<int> g_second_sink_lines{0};
void secondSink(uint8_t, const char*) { ++g_second_sink_lines; }

class DrevikApi : public drevik_test::CommandSession {};

}  // namespace

TEST_F(DrevikApi, VersionTwoInAFreshProcessSendsTheFirstSessionIdInThePrelogin) {
    start();
    Camera camera;
    mirv_session_s* session = nullptr;
    ASSERT_EQ(connect(camera, 0x00020002, &session), 100);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(camera.version(), 2);
    ASSERT_TRUE(camera.preloginSessionId().has_value());
    EXPECT_EQ(*camera.preloginSessionId(), 135168u);
    ASSERT_TRUE(camera.loginSessionId().has_value());
    EXPECT_EQ(*camera.loginSessionId(), 0u);
    EXPECT_EQ(camera.loginUser(), "admin");
    EXPECT_EQ(camera.loginPassword(), "Secret-Pass-42");
    EXPECT_EQ(camera.operations()[0], "prelogin");
    EXPECT_EQ(camera.controlTexts()[0], "{\"operation\":\"prelogin\", \"param\":{\"sessionid\":135168}}");
    EXPECT_EQ(mirv_client_get_connect_version(session), 0x00020002u);
}

TEST_F(DrevikApi, EveryVersionConnects) {
    start();
    for (uint32_t version : {0x00000000u, 0x00010001u, 0x00020000u}) {
        SCOPED_TRACE(version);
        Camera camera;
        mirv_session_s* session = nullptr;
        ASSERT_EQ(connect(camera, version, &session), 100);
        EXPECT_EQ(camera.version(), static_cast<int>(version >> 16));
        if (version >> 16 != 2) {
            ASSERT_TRUE(camera.loginSessionId().has_value());
            EXPECT_EQ(*camera.loginSessionId() >> 16, version >> 16) << "the login carries the session id";
        }
        // A request and its reply: under the session key, over KCP from
        // version 1's login answer on with the session id as conversation.
        uint8_t reply[32] = {0};
        uint32_t len = sizeof reply;
        camera.script([](CameraScript& s) { s.default_reply.payload = bytesOf("pong"); });
        EXPECT_EQ(_drevik_send_req_recv_rsp(session, 0, 0x10101000, 0, 0, nullptr, 0, 3000, reply, &len), 100);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(reply), len), "pong");
        if (version >> 16 == 1) {
            EXPECT_EQ(camera.linkConv(), *camera.loginSessionId() & 0xFFFF);
        }
        if (version >> 16 == 2) {
            EXPECT_EQ(camera.linkConv(), 0u);
        }
        drevik_disconnect(session);
        ASSERT_TRUE(waitUntil([&] { return !reports().empty() && reports().back().session == session; }));
        EXPECT_EQ(reports().back().status, 116);
    }
}

TEST_F(DrevikApi, LoginAnswerCodesBecomeResults) {
    start();
    struct Case {
        Answer answer;
        int code;
        bool prelogin;
        int result;
    } const cases[] = {
        {Answer::Code, -2, false, 115}, {Answer::Code, -4, false, 120}, {Answer::Code, -5, false, 133},
        {Answer::Code, 7, false, 117},  {Answer::Code, -1, false, 118}, {Answer::Code, -3, false, 118},
        {Answer::NoCode, 0, false, 118}, {Answer::Code, -2, true, 115}, {Answer::NoCode, 0, true, 118},
        {Answer::Code, -5, true, 133},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + (c.prelogin ? " at the prelogin" : " at the login"));
        Camera camera;
        camera.script([&](CameraScript& s) {
            fake_drevik::LoginScript& l = c.prelogin ? s.prelogin : s.login;
            l.answer = c.answer;
            l.code = c.code;
        });
        mirv_session_s* session = reinterpret_cast<mirv_session_s*>(1);
        EXPECT_EQ(connect(camera, 0x00020000, &session), c.result);
        EXPECT_EQ(session, nullptr);
    }
    EXPECT_TRUE(reports().empty()) << "a failed connect is its result, not a report";
    EXPECT_EQ(mirv_client_idle_count(), 8u) << "every session went back";
}

TEST_F(DrevikApi, SilentOrGarbledCameraTimesOut) {
    start();
    for (int garbled = 0; garbled < 2; ++garbled) {
        SCOPED_TRACE(garbled);
        Camera camera;
        if (garbled != 0)
            camera.script([](CameraScript& s) { s.login.answer = Answer::NotJson; });
        else
            camera.setSilent(true);
        drevik_connect_param_s p = param(camera, 0);
        p.timeout = 1;
        mirv_session_s* session = nullptr;
        const auto start = Clock::now();
        EXPECT_EQ(drevik_connect(&p, &session), 114);
        const auto spent = Clock::now() - start;
        EXPECT_GE(spent, std::chrono::milliseconds(950));
        EXPECT_LE(spent, std::chrono::milliseconds(1500 + 300));
    }
    EXPECT_EQ(mirv_client_idle_count(), 8u);
}

TEST_F(DrevikApi, ConnectChecksItsRecord) {
    start();
    Camera camera;
    struct Case {
        const char* name;
        void (*change)(drevik_connect_param_s&);
        int result;
    } const cases[] = {
        {"user name of 32 characters", [](drevik_connect_param_s& p) { std::memset(p.username, 'u', 32); }, 109},
        {"password of 32 characters", [](drevik_connect_param_s& p) { std::memset(p.password, 'p', 32); }, 109},
        {"empty user name", [](drevik_connect_param_s& p) { p.username[0] = 0; }, 111},
        {"empty password", [](drevik_connect_param_s& p) { p.password[0] = 0; }, 111},
        {"minor version 3", [](drevik_connect_param_s& p) { p.version = 0x00010003; }, 111},
        {"major version 3", [](drevik_connect_param_s& p) { p.version = 0x00030001; }, 111},
        {"extra data of 257 bytes, no pointer", [](drevik_connect_param_s& p) { p.extend_data_len = 257; }, 109},
        {"empty address", [](drevik_connect_param_s& p) { p.ip[0] = 0; }, 111},
        {"three-part address", [](drevik_connect_param_s& p) { std::strcpy(p.ip, "10.0.0"); }, 111},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drevik_connect_param_s p = param(camera, 0x00020000);
        c.change(p);
        mirv_session_s* session = nullptr;
        EXPECT_EQ(drevik_connect(&p, &session), c.result);
        EXPECT_EQ(mirv_client_idle_count(), 8u) << "the session went back to the idle list";
    }
    EXPECT_TRUE(camera.operations().empty()) << "nothing reached the camera";
    EXPECT_TRUE(LogCapture::contains(LogCapture::take(), "ip is invalid"));
    drevik_connect_param_s p = param(camera, 0x00020000);
    std::memset(p.username, 'u', 31);
    mirv_session_s* session = nullptr;
    EXPECT_EQ(drevik_connect(&p, &session), 100) << "31 characters are accepted";
    EXPECT_EQ(camera.loginUser(), std::string(31, 'u'));
    EXPECT_EQ(drevik_connect(nullptr, &session), 111);
    EXPECT_EQ(drevik_connect(&p, nullptr), 111);
}

TEST_F(DrevikApi, ZeroFieldsTakeTheDefaults) {
    start();
    const std::string ip = "127.0.0." + std::to_string(2 + getpid() % 250);
    Camera camera(ip, 9101);
    drevik_connect_param_s p = param(camera, 0x00020000);
    std::strcpy(p.ip, ip.c_str());
    p.port = 0;
    p.timeout = 0;
    p.heartbeat_interval = 0;
    p.heartbeat_timeout_count = 0;
    mirv_session_s* session = nullptr;
    ASSERT_EQ(drevik_connect(&p, &session), 100);
    EXPECT_EQ(p.port, 9101u);
    EXPECT_EQ(p.timeout, 5u);
    EXPECT_EQ(p.heartbeat_interval, 5u);
    EXPECT_EQ(p.heartbeat_timeout_count, 3u);
    EXPECT_NE(camera.controlTexts().back().find("\"heartbeat_timeinterval\":5, \"heartbeat_timeoutcounts\":3"),
              std::string::npos);
    EXPECT_TRUE(LogCapture::contains(LogCapture::take(), "invalid timeout 0, use default 5 second"));
}

TEST_F(DrevikApi, ExtraLoginDataTravelsAsBase64) {
    start();
    Camera camera;
    std::vector<uint8_t> extra(256);
    for (size_t i = 0; i < extra.size(); ++i) extra[i] = static_cast<uint8_t>(255 - i);
    drevik_connect_param_s p = param(camera, 0);
    p.extend_data = extra.data();
    p.extend_data_len = 256;
    mirv_session_s* session = nullptr;
    ASSERT_EQ(drevik_connect(&p, &session), 100);
    EXPECT_EQ(camera.loginAddData(), extra);
    EXPECT_NE(camera.controlTexts().back().find("\"loginadddatalen\":256}}"), std::string::npos);
}

TEST_F(DrevikApi, HandshakesFollowTheIntervalAndItsChange) {
    start();
    Camera camera;
    drevik_connect_param_s p = param(camera, 0x00020000);
    p.heartbeat_interval = 1;
    mirv_session_s* session = nullptr;
    ASSERT_EQ(drevik_connect(&p, &session), 100);
    ASSERT_TRUE(camera.waitFor([](const Camera& c) { return c.handshakeTimes().size() >= 3; }, 5000));
    auto times = camera.handshakeTimes();
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_GT(times[i] - times[i - 1], std::chrono::milliseconds(800));
        EXPECT_LT(times[i] - times[i - 1], std::chrono::milliseconds(1400));
    }
    ASSERT_EQ(drevik_set_heartbeat_param(session, 2, 3), 100);
    ASSERT_TRUE(camera.waitFor([](const Camera& c) {
        for (const auto& op : c.operations())
            if (op == "set_heartbeat_info") return true;
        return false;
    }));
    const size_t before = camera.handshakeTimes().size();
    ASSERT_TRUE(camera.waitFor([&](const Camera& c) { return c.handshakeTimes().size() >= before + 3; }, 8000));
    times = camera.handshakeTimes();
    for (size_t i = before + 1; i < before + 3; ++i) {
        EXPECT_GT(times[i] - times[i - 1], std::chrono::milliseconds(1800));
        EXPECT_LT(times[i] - times[i - 1], std::chrono::milliseconds(2400));
    }
    EXPECT_EQ(drevik_set_heartbeat_param(session, 0, 3), 111);
    EXPECT_EQ(drevik_set_heartbeat_param(session, 2, 0), 111);
}

TEST_F(DrevikApi, CameraThatFallsSilentIsReportedLostOnce) {
    start();
    Camera camera;
    drevik_connect_param_s p = param(camera, 0x00020000);
    p.heartbeat_interval = 1;
    p.heartbeat_timeout_count = 2;
    mirv_session_s* session = nullptr;
    ASSERT_EQ(drevik_connect(&p, &session), 100);
    camera.setSilent(true);
    ASSERT_TRUE(waitUntil([] { return !reports().empty(); }, 5000));
    ASSERT_TRUE(waitUntil([] { return clientNodes() == 0; }));
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].session, session);
    EXPECT_EQ(reports()[0].status, 118);
}

TEST_F(DrevikApi, DisconnectSaysLogoutAndReportsOnce) {
    start();
    Camera camera;
    mirv_session_s* session = nullptr;
    ASSERT_EQ(connect(camera, 0x00020000, &session), 100);
    drevik_disconnect(session);
    ASSERT_TRUE(camera.waitFor([](const Camera& c) { return !c.loggedIn(); }));
    EXPECT_EQ(camera.operations().back(), "logout");
    ASSERT_TRUE(waitUntil([] { return !reports().empty(); }));
    ASSERT_TRUE(waitUntil([] { return clientNodes() == 0; }));
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].status, 116);
    EXPECT_EQ(_drevik_send_req_recv_rsp(session, 0, 0x10101000, 0, 0, nullptr, 0, 1000, nullptr, nullptr), 105);
    EXPECT_EQ(drevik_set_heartbeat_param(session, 1, 1), 105);
}

TEST_F(DrevikApi, LoginAfterTheConnectGaveUpIsClosedAgain) {
    start();
    Camera camera;
    camera.script([](CameraScript& s) { s.login.answer = Answer::Ignore; });
    drevik_connect_param_s p = param(camera, 0);
    p.timeout = 1;
    mirv_session_s* session = nullptr;
    EXPECT_EQ(drevik_connect(&p, &session), 114);
    EXPECT_EQ(mirv_client_idle_count(), 8u);
    EXPECT_EQ(mirv_client_online_count(), 0u);
    ASSERT_TRUE(waitUntil([] { return clientNodes() == 0; }));
    EXPECT_TRUE(reports().empty());
}

class DrevikDefaultPool : public DrevikApi {
protected:
    void SetUp() override {
        DrevikApi::SetUp();
        init_.conn_max_num = 0;
    }
};

TEST_F(DrevikDefaultPool, SixtyFourSessionsAndThenNewOnes) {
    start();
    EXPECT_EQ(mirv_client_idle_count(), 64u);
    Camera silent;
    silent.setSilent(true);
    std::vector<std::thread> connects;
    std::atomic<int> timed_out{0};
    for (int i = 0; i < 65; ++i)
        connects.emplace_back([&] {
            drevik_connect_param_s p = param(silent, 0);
            p.timeout = 1;
            mirv_session_s* session = nullptr;
            if (drevik_connect(&p, &session) == 114) ++timed_out;
        });
    for (auto& t : connects) t.join();
    EXPECT_EQ(timed_out.load(), 65);
    EXPECT_TRUE(LogCapture::contains(LogCapture::take(), "get a new session 0x"));
    EXPECT_EQ(mirv_client_idle_count(), 65u);
}

TEST_F(DrevikApi, InitChecks) {
    init_.role = 0;
    EXPECT_EQ(drevik_init(&init_), 111);
    init_.role = 7;
    EXPECT_EQ(drevik_init(&init_), 111);
    EXPECT_TRUE(LogCapture::contains(LogCapture::take(), "invalid role 7"));
    EXPECT_EQ(drevik_init(nullptr), 111);
    init_.role = 5;
    ASSERT_EQ(drevik_init(&init_), 100);
    drevik_init_param_s again = init_;
    again.log_cb = secondSink;
    EXPECT_EQ(drevik_init(&again), 102);
    EXPECT_GT(g_second_sink_lines.load(), 0) << "\"sdk is running already\" went to the new sink";
    EXPECT_EQ(drevik_get_version(), 131074u);
    EXPECT_EQ(DREVIK_FactoryTestWifiSpeed(nullptr, 0), 253);
}

// The application's one callback gets the client layer's lines and the
// streams service's, the latter on the utility scale.
TEST_F(DrevikApi, TheInitSinkGetsTheServiceLinesToo) {
    start();
    const auto lines = LogCapture::take();
    auto levelOf = [&](const std::string& part) {
        for (const auto& l : lines)
            if (l.text.find(part) != std::string::npos) return static_cast<int>(l.level);
        return -1;
    };
    EXPECT_EQ(levelOf("drevik build version"), UTL_LOG_INFO);
    EXPECT_EQ(levelOf("sservice_set_sparam openmempool = "), UTL_LOG_WARN);
}

TEST_F(DrevikApi, ReleaseBeforeInitAndRequestsAfterRelease) {
    EXPECT_EQ(drevik_release(), 0);
    start();
    Camera camera;
    mirv_session_s* session = nullptr;
    ASSERT_EQ(connect(camera, 0x00020000, &session), 100);
    EXPECT_EQ(drevik_release(), 100);
    EXPECT_EQ(_drevik_send_req_recv_rsp(session, 0, 0x10101000, 0, 0, nullptr, 0, 1000, nullptr, nullptr), 101);
    EXPECT_EQ(drevik_set_heartbeat_param(session, 1, 1), 101);
    EXPECT_EQ(connect(camera, 0, &session), 101);
    EXPECT_EQ(drevik_release(), 0);
}

TEST_F(DrevikApi, SessionsOfAnEarlierStartNeverTouchTheNewLists) {
    start();
    Camera camera;
    drevik_connect_param_s p = param(camera, 0x00020000);
    p.heartbeat_interval = 1;
    p.heartbeat_timeout_count = 2;
    mirv_session_s* old = nullptr;
    ASSERT_EQ(drevik_connect(&p, &old), 100);
    ASSERT_EQ(drevik_release(), 100);
    ASSERT_EQ(drevik_init(&init_), 100);
    EXPECT_EQ(mirv_client_idle_count(), 8u);
    camera.setSilent(true);  // the old session is lost now
    // Its heartbeats time out after about two seconds.
    ASSERT_TRUE(waitUntil([] { return clientNodes() == 0; }));
    EXPECT_EQ(mirv_client_idle_count(), 8u) << "the old session did not join the new idle list";
    EXPECT_EQ(mirv_client_online_count(), 0u);
    EXPECT_TRUE(reports().empty());
}

TEST_F(DrevikApi, PasswordIvOfTwelveBytesIsRefused) {
    char cipher[MIRV_PASSWORD_CIPHER_TEXT_SIZE] = {0};
    char iv[MIRV_PASSWORD_IV_TEXT_SIZE] = {0};
    ASSERT_EQ(mirv_encrypt_password("pw", cipher, iv), 100);
    char plain[MIRV_PASSWORD_PLAIN_SIZE] = {0};
    EXPECT_EQ(mirv_decrypt_password(cipher, plain, "AAAAAAAAAAAAAAAA"), 112);  // 12 bytes
}

TEST_F(DrevikApi, RepliesReachTheirRequests) {
    start();
    Camera camera;
    mirv_session_s* session = nullptr;
    ASSERT_EQ(connect(camera, 0x00020000, &session), 100);
    camera.script([](CameraScript& s) {
        s.replies[0x10101001].payload = bytesOf("0123456789abcdef");
        s.replies[0x10101002].payload = {};
        s.replies[0x10101003].result = 111;
        s.replies[0x10101003].payload = bytesOf("why");
        s.replies[0x10101004].delay_ms = 1500;
        s.replies[0x10101005].duplicates = 2;
        s.replies[0x10101005].late_ms = 200;
        s.replies[0x10101006].forged_token = true;
        s.replies[0x10101006].token = 0x00007f0012345678ull;
    });
    uint8_t small[6];
    uint32_t len = sizeof small;
    EXPECT_EQ(_drevik_send_req_recv_rsp(session, 1, 0x10101001, 0, 0, nullptr, 0, 3000, small, &len), 100);
    EXPECT_EQ(len, 6u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(small), 6), "012345");

    uint8_t buf[32];
    std::memset(buf, 0xEE, sizeof buf);
    len = sizeof buf;
    EXPECT_EQ(_drevik_send_req_recv_rsp(session, 1, 0x10101002, 0, 0, nullptr, 0, 3000, buf, &len), 100);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 32), std::vector<uint8_t>(32, 0));

    len = sizeof buf;
    EXPECT_EQ(_drevik_send_req_recv_rsp(session, 1, 0x10101003, 0, 0, nullptr, 0, 3000, buf, &len), 111);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), len), "why");
    EXPECT_TRUE(LogCapture::contains(LogCapture::take(), "req 10101003 recv response 111"));

    len = sizeof buf;
    EXPECT_EQ(_drevik_send_req_recv_rsp(session, 1, 0x10101004, 0, 0, nullptr, 0, 500, buf, &len), 114);
    ASSERT_TRUE(waitUntil([] { return LogCapture::contains(LogCapture::take(), "found no userdata"); }, 3000))
        << "the late reply is dropped";

    len = sizeof buf;
    EXPECT_EQ(_drevik_send_req_recv_rsp(session, 1, 0x10101005, 0, 0, nullptr, 0, 3000, buf, &len), 100)
        << "duplicates and a late copy change nothing";
    // The late copy goes out before the next reply, on the same link.
    ASSERT_TRUE(waitUntil([&] { return camera.pendingReplies() == 0; }));
    EXPECT_EQ(_drevik_send_req_recv_rsp(session, 1, 0x10101006, 0, 0, nullptr, 0, 300, buf, &len), 114)
        << "a forged token reaches nobody";
    EXPECT_EQ(mirv_msg_userdata_busy_count(), 0u);

    const auto requests = camera.requests();
    ASSERT_GE(requests.size(), 6u);
    EXPECT_EQ(requests[0].stream, 16) << "requests travel on stream 16";
    EXPECT_EQ(requests[0].channel, 1);
    EXPECT_EQ(requests[0].head.magic, 0x6E7F8A9Bu);
    EXPECT_NE(requests[0].head.token, requests[1].head.token);
}

// Tokens are process-wide: camera B answering with camera A's outstanding
// token must not complete A's request; A's own reply still does.
TEST_F(DrevikApi, AReplyCompletesOnlyARequestOfItsOwnSession) {
    start();
    Camera a, b;
    mirv_session_s* sa = nullptr;
    mirv_session_s* sb = nullptr;
    ASSERT_EQ(connect(a, 0x00020000, &sa), 100);
    ASSERT_EQ(connect(b, 0x00020000, &sb), 100);
    static constexpr uint32_t kCommand = 0x10101007;
    a.script([](CameraScript& s) { s.replies[kCommand].answer = false; });
    LogCapture::take();

    uint8_t buf[32];
    uint32_t len = sizeof buf;
    std::atomic<int> result{-1};
    std::thread requester([&] {
        result = _drevik_send_req_recv_rsp(sa, 1, kCommand, 0, 0, nullptr, 0, 20000, buf, &len);
    });
    fake_drevik::Request request;
    ASSERT_TRUE(a.waitFor([&](const Camera& c) {
        for (const auto& r : c.requests())
            if (r.head.command == kCommand) {
                request = r;
                return true;
            }
        return false;
    }));
    ASSERT_NE(request.head.token, 0u);

    auto reply = [&](const std::string& payload) {
        fake_drevik::AppHead h;
        h.command = kCommand;
        h.result = 100;
        h.token = request.head.token;
        h.length = static_cast<uint32_t>(payload.size());
        return h;
    };
    ASSERT_TRUE(b.sendApp(request.channel, 16, reply("forged"), bytesOf("forged")));
    ASSERT_TRUE(waitUntil([] { return LogCapture::contains(LogCapture::take(), "is not of session"); }, 5000))
        << "B's reply is dropped with a log line";
    EXPECT_EQ(result.load(), -1) << "B's reply completed A's request";

    ASSERT_TRUE(a.sendApp(request.channel, 16, reply("own!"), bytesOf("own!")));
    requester.join();
    EXPECT_EQ(result.load(), 100);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), len), "own!");
    EXPECT_EQ(mirv_msg_userdata_busy_count(), 0u);
}

TEST_F(DrevikApi, ManyThreadsEachGetTheirOwnReply) {
    start();
    Camera camera;
    mirv_session_s* session = nullptr;
    ASSERT_EQ(connect(camera, 0x00020000, &session), 100);
    // The camera answers each command with its own number as payload.
    camera.script([](CameraScript& s) {
        for (uint32_t i = 0; i < 200; ++i) {
            const uint32_t command = 0x10100000u + i;
            s.replies[command].payload.assign(reinterpret_cast<const uint8_t*>(&command),
                                              reinterpret_cast<const uint8_t*>(&command) + 4);
            s.replies[command].delay_ms = static_cast<int>(i % 7) * 3;
        }
    });
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                const uint32_t command = 0x10100000u + static_cast<uint32_t>(t * 25 + i);
                uint32_t got = 0, len = sizeof got;
                if (_drevik_send_req_recv_rsp(session, 0, command, 0, 0, nullptr, 0, 5000,
                                              reinterpret_cast<uint8_t*>(&got), &len) == 100 &&
                    got == command)
                    ++good;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(good.load(), 200);
}

TEST_F(DrevikApi, NoLogLineHoldsASecret) {
    init_.log_cb = LogCapture::utilitySink;
    start();
    Camera camera;
    mirv_session_s* session = nullptr;
    ASSERT_EQ(connect(camera, 0x00020000, &session), 100);
    drevik_disconnect(session);
    ASSERT_TRUE(waitUntil([] { return !reports().empty(); }));
    Camera refusing;
    refusing.script([](CameraScript& s) { s.login.code = -4; });
    ASSERT_EQ(connect(refusing, 0x00020000, &session), 120);
    // The last lines of both sessions are written before their nodes go.
    ASSERT_TRUE(waitUntil([] { return clientNodes() == 0; }));
    const auto lines = LogCapture::take();
    ASSERT_FALSE(lines.empty());
    std::vector<std::string> secrets{"Secret-Pass-42", drevik_test::hex(keys_.packetKey().data(), 16),
                                     std::string(reinterpret_cast<const char*>(keys_.packetKey().data()), 16)};
    // The protected texts and the keys that went over the wire.
    for (const Camera* c : {&camera, &refusing}) {
        std::vector<std::string> texts = c->controlTexts();
        const auto sent = c->sentTexts();
        texts.insert(texts.end(), sent.begin(), sent.end());
        for (const std::string& t : texts)
            for (const char* member : {"\"user\":\"", "\"password\":\"", "\"encryptionkey\":\""}) {
                const size_t at = t.find(member);
                if (at == std::string::npos) continue;
                const size_t from = at + std::strlen(member);
                secrets.push_back(t.substr(from, t.find('"', from) - from));
            }
    }
    ASSERT_GE(secrets.size(), 6u);
    for (const auto& line : lines)
        for (const auto& secret : secrets)
            EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
}

namespace {

std::atomic<uint32_t> g_verdict{1};
uint32_t verdictOf(uint64_t, uint32_t, uint64_t, const char*, const char*, uint32_t, const uint8_t*, uint32_t) {
    return g_verdict.load();
}

}  // namespace

TEST_F(DrevikApi, LibraryServiceAnswersTheLibraryClient) {
    start();
    ss_service_param_s service{};
    service.transport = SS_TRANSPORT_UDP;
    service.port = drevik_test::freeUdpPort();
    service.max_connect_counts = 2;
    ss_callbacks_s cbs{};
    cbs.oncheckauth = verdictOf;
    ASSERT_NE(sservice_create(&service, &cbs), 0u);
    drevik_connect_param_s p{};
    p.version = 0x00020000;
    std::strcpy(p.ip, "127.0.0.1");
    p.port = service.port;
    std::strcpy(p.username, "viewer");
    std::strcpy(p.password, "pw");
    p.timeout = 2;
    struct Case {
        uint32_t verdict;
        int result;
        size_t served;  // service connections left afterwards
    } const cases[] = {{0, 120, 0}, {0xFFFFFFFFu, 133, 0}, {1, 100, 1}, {0xFFFFFFFEu, 100, 2}, {7, 115, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verdict);
        g_verdict = c.verdict;
        drevik_connect_param_s q = p;
        mirv_session_s* session = nullptr;
        EXPECT_EQ(drevik_connect(&q, &session), c.result) << "the last one is the third connection of two";
        // A refused connection counts against the limit until the sweep has removed it.
        // The sweep runs on the service's own timer: a generous hang guard.
        EXPECT_TRUE(waitUntil([&] { return drevik_test::nodeIds(sservice_root(), 5).size() == c.served; },
                              std::chrono::seconds(60)));
    }
}

TEST_F(DrevikApi, CameraAsksForTheDebugInformation) {
    start();
    Camera camera;
    mirv_session_s* session = nullptr;
    ASSERT_EQ(connect(camera, 0x00020000, &session), 100);
    camera.sendControl("{\"operation\":\"get_debuginfo_info\"}");
    camera.sendControl("{\"operation\":\"get_debuginfo_info\", \"timestamp\":123}");
    // The answer to the second ask: whatever the first one got came before
    // it, both asks being dealt with in turn on the link's one thread.
    ASSERT_TRUE(camera.waitFor([](const Camera& c) {
        for (const auto& t : c.controlTexts())
            if (t.find("set_debuginfo_info") != std::string::npos && t.find("\"timestamp\":123") != std::string::npos)
                return true;
        return false;
    }));
    int answers = 0;
    for (const auto& t : camera.controlTexts()) {
        if (t.find("set_debuginfo_info") == std::string::npos) continue;
        ++answers;
        EXPECT_EQ(t.find("{\"operation\":\"set_debuginfo_info\",\"timestamp\":123,\"version\":\"V1.1.8_B20250828_171729\""),
                  0u)
            << t;
        EXPECT_NE(t.find("\"service_info\":[]"), std::string::npos) << t;
    }
    EXPECT_EQ(answers, 1) << "the ask without a timestamp got nothing";
}

// A handle kept after its session ended: the library hands the record to the
// next connect, under a handle of its own, and every call on the old handle
// is refused with 105 without reaching the new session's camera.
TEST_F(DrevikApi, AHandleKeptAfterDisconnectNeverReachesTheNextSession) {
    start();
    Camera first;
    mirv_session_s* old = nullptr;
    ASSERT_EQ(connect(first, 0x00020002, &old), 100);
    drevik_disconnect(old);
    ASSERT_TRUE(waitUntil([&] { return !reports().empty() && reports().back().session == old; }));

    Camera second;
    mirv_session_s* current = nullptr;
    ASSERT_EQ(connect(second, 0x00020002, &current), 100);
    ASSERT_TRUE(mirv_client_same_record(old, current)) << "the test needs the record used again";
    ASSERT_NE(old, current);
    const size_t before = second.requests().size();

    uint8_t buf[64];
    uint32_t len = sizeof buf;
    const uint8_t talk[4] = {1, 2, 3, 4};
    struct Call {
        const char* name;
        std::function<int()> run;
    } const calls[] = {
        {"request", [&] { return _drevik_send_req_recv_rsp(old, 0, 0x10101000, 0, 0, nullptr, 0, 1000, buf, &len); }},
        {"read", [&] { return drevik_get_system_info(old, 0, buf, &len); }},
        {"live start", [&] { return drevik_live_start(old, 0, 0); }},
        {"key frame", [&] { return drevik_live_request_iframe(old, 0, 0); }},
        {"talk", [&] { return drevik_talk_send_data(old, 0, talk, sizeof talk); }},
        {"heartbeat", [&] { return drevik_set_heartbeat_param(old, 1, 1); }},
        {"send", [&] { return mirv_client_send_data(old, 0, 16, talk, nullptr, sizeof talk, 0, 0); }},
        {"disconnect", [&] { return mirv_client_disconnect(old); }},
    };
    for (const Call& c : calls) EXPECT_EQ(c.run(), 105) << c.name;
    drevik_disconnect(old);
    EXPECT_EQ(mirv_client_get_connect_version(old), 0u);

    // The round trip of a request of the new session: whatever the old handle
    // had sent would have come before it.
    second.script([](CameraScript& s) { s.default_reply.payload = bytesOf("pong"); });
    len = sizeof buf;
    ASSERT_EQ(_drevik_send_req_recv_rsp(current, 0, 0x10101000, 0, 0, nullptr, 0, 3000, buf, &len), 100);
    EXPECT_EQ(second.requests().size(), before + 1) << "only the new session's own request arrived";
    EXPECT_EQ(mirv_client_get_connect_version(current), 0x00020002u);
    EXPECT_TRUE(second.loggedIn());
}
