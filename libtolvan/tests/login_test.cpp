// Connect and login against the fake camera.
#include <gtest/gtest.h>

#include <thread>

#include "fake_tolvan_camera.h"
#include "support/tolvan_test_support.h"
#include "tcp_client/tcp_client_internal.h"
#include "tolvan_sdk.h"

using fake_tolvan::AuthMode;
using fake_tolvan::FakeTolvanCamera;
using tolvan_test::LogCapture;
using tolvan_test::Recorder;

namespace {

const char* const kUser = "admin";
const char* const kPassword = "Pa55-word!";

// Gives each test a freshly initialized library and releases it afterwards. The pool and init
// tests below use plain TEST instead, because a second TOLVAN_Init without a release between
// returns 102.
class Login : public ::testing::Test {
protected:
    // If this assertion fails, googletest skips the test body but still runs TearDown.
    void SetUp() override { ASSERT_EQ(tolvan_test::initLibrary(), 100); }
    void TearDown() override { TOLVAN_Release(); }

    // Starts a fake camera with the shared credentials; the test owns it, so it is destroyed
    // before TearDown releases the library. A failed start is an EXPECT because ASSERT macros
    // cannot return out of a function that has a result.
    std::unique_ptr<FakeTolvanCamera> camera(AuthMode mode, const std::string& ip) {
        FakeTolvanCamera::Config cfg;
        cfg.port = tolvan_test::cameraPort();
        cfg.address = ip;
        cfg.user = kUser;
        cfg.password = kPassword;
        cfg.auth = mode;
        auto cam = std::make_unique<FakeTolvanCamera>(cfg);
        EXPECT_TRUE(cam->start()) << ip;
        return cam;
    }
};

// One camera behaviour and its expected outcome: force and result go to setLoginResult, state is
// the first state the Recorder sees, and authType is the type found in the login the camera
// received.
struct LoginRow {
    const char* name;
    AuthMode mode;
    bool force;
    uint16_t result;
    int state;
    int authType;  // 0: no login may reach the camera
};

}  // namespace

TEST_F(Login, AuthenticationAndResultTable) {
    // The two rows with authType 0 expect the library to give up by itself: a wrong proof or type
    // 3 ends in state 4 before a login is sent. "refused E002" ends in 4 too, but there the camera
    // did get the login.
    const LoginRow rows[] = {
        {"no auth info", AuthMode::None, false, 0, 1, 1},
        {"type 0", AuthMode::Type0, false, 0, 1, 1},
        {"type 1", AuthMode::Type1, false, 0, 1, 1},
        {"type 2", AuthMode::Type2, false, 0, 1, 2},
        {"type 2 wrong proof", AuthMode::Type2WrongProof, false, 0, 4, 0},
        {"type 3", AuthMode::Type3, false, 0, 4, 0},
        {"refused E002", AuthMode::Type1, true, 0xE002, 4, 1},
        {"limit E003", AuthMode::Type1, true, 0xE003, 3, 1},
        {"no channel E004", AuthMode::Type1, true, 0xE004, 2, 1},
        {"memory E008", AuthMode::Type1, true, 0xE008, 9, 1},
        {"upgrading E009", AuthMode::Type1, true, 0xE009, 10, 1},
        {"other E005", AuthMode::Type1, true, 0xE005, 5, 1},
    };
    for (const LoginRow& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row needs its own address. The library refuses the plain digest to a camera that
        // used type 2 before, so on a shared address the type 1 rows after "type 2" would end in
        // state 4.
        std::string ip = tolvan_test::nextAddress();
        auto cam = camera(r.mode, ip);
        cam->setLoginResult(r.force, r.result);
        LogCapture log;
        Recorder rec;
        TOLVAN_HANDLE h = nullptr;
        // 100 only means that the attempt has begun. The outcome comes later as a state, so even
        // rows that fail to log in expect 100 here.
        ASSERT_EQ(tolvan_test::connect(ip, 2, kUser, kPassword, &rec, &h), 100);
        ASSERT_NE(h, nullptr);
        ASSERT_TRUE(rec.waitStates(1, 8000));
        EXPECT_EQ(rec.states()[0], r.state);
        auto logins = cam->logins();
        if (r.authType == 0) {
            EXPECT_TRUE(logins.empty());
            EXPECT_EQ(cam->count(1), 0);
        } else {
            ASSERT_EQ(logins.size(), 1u);
            EXPECT_EQ(logins[0].auth_type, r.authType);
            EXPECT_TRUE(logins[0].digest_ok);
            EXPECT_EQ(logins[0].channel, 2);
        }
        // A result code without a state of its own falls back to 5, the state the connect failures
        // below also end in; the log line tells them apart.
        if (r.result == 0xE005) {
            EXPECT_TRUE(log.contains("recv unknown connect result 0xe005"));
        }
        if (r.state != 1) {
            EXPECT_TRUE(log.contains("connect failed: "));
        }
        // Only state 1 leaves a connection to close. The disconnect adds 6, and comparing the
        // whole list also catches an extra state in between.
        if (r.state == 1) {
            TOLVAN_Disconnect(h);
            EXPECT_TRUE(rec.waitStates(2, 5000));
            EXPECT_EQ(rec.states(), (std::vector<int>{1, 6}));
        } else {
            // Auto-reconnect is off: the failure is final, nothing more may follow.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_EQ(rec.states().size(), 1u);
        }
    }
}

TEST_F(Login, UserNameLimitAndUserData) {
    std::string ip = tolvan_test::nextAddress();
    std::string user32(32, 'u');
    auto cam = camera(AuthMode::Type1, ip);
    cam->setCredentials(user32, kPassword);
    Recorder rec;
    TOLVAN_HANDLE h = nullptr;
    // The zero in the middle shows that the data goes by its length: all 6 bytes must arrive,
    // where a string copy would stop after 4.
    const char userData[] = {'d', 'a', 't', 'a', 0, 'x'};
    ASSERT_EQ(TOLVAN_Connect(0, 0, ip.c_str(), 9999, 2, user32.c_str(), kPassword, userData, sizeof(userData), &rec,
                             2000, &h),
              100);
    ASSERT_TRUE(rec.waitState(1, 5000));
    auto logins = cam->logins();
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].user_field, user32);  // whole field, no terminator
    EXPECT_EQ(logins[0].user_data, std::vector<uint8_t>(userData, userData + sizeof(userData)));
    TOLVAN_Disconnect(h);
    EXPECT_TRUE(rec.waitState(6, 5000));

    // 33 characters: refused before anything starts.
    std::string user33(33, 'u');
    Recorder rec2;
    // Starts as a non-null value, so the null check after the refused connect proves that the call
    // cleared the handle.
    TOLVAN_HANDLE h2 = reinterpret_cast<TOLVAN_HANDLE>(1);
    LogCapture log;
    EXPECT_EQ(tolvan_test::connect(ip, 2, user33, kPassword, &rec2, &h2), 103);
    EXPECT_EQ(h2, nullptr);
    EXPECT_TRUE(log.contains("username is too long, limit 32 bytes"));
    EXPECT_EQ(tolvan_test::connect(ip, 2, "", kPassword, &rec2, &h2), 103);
    EXPECT_TRUE(log.contains("username can not be null"));
    // Nothing more may follow: a connection that went all the same gets its chance.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The one accepted connection is the 32-character login above; the two refused calls must not
    // add to it.
    EXPECT_EQ(cam->accepted(), 1);
    EXPECT_TRUE(rec2.states().empty());
}

// The camera accepts but stays silent. Missing auth info alone does not end the attempt, as the
// "no auth info" row shows, so both log lines are expected: first no header, then no response to
// the login.
TEST_F(Login, SilentListenerEndsInConnectFailed) {
    std::string ip = tolvan_test::nextAddress();
    auto cam = camera(AuthMode::Silent, ip);
    LogCapture log;
    Recorder rec;
    TOLVAN_HANDLE h = nullptr;
    ASSERT_EQ(tolvan_test::connect(ip, 0, kUser, kPassword, &rec, &h), 100);
    ASSERT_TRUE(rec.waitStates(1, 10000));
    EXPECT_EQ(rec.states()[0], 5);
    EXPECT_TRUE(log.contains("recv no auth info header"));
    EXPECT_TRUE(log.contains("connect succeeded, but recv no response"));
}

// No camera is started on this address. The state is 5 as for a silent camera, and the log text
// makes the difference.
TEST_F(Login, NothingListeningEndsInConnectFailed) {
    std::string ip = tolvan_test::nextAddress();
    LogCapture log;
    Recorder rec;
    TOLVAN_HANDLE h = nullptr;
    ASSERT_EQ(tolvan_test::connect(ip, 2, kUser, kPassword, &rec, &h), 100);
    ASSERT_TRUE(rec.waitStates(1, 5000));
    EXPECT_EQ(rec.states()[0], 5);
    EXPECT_TRUE(log.contains("connect failed: connect timeout"));
}

TEST_F(Login, ChallengeCameraIsNotLoggedInWithPlainDigestLater) {
    std::string ip = tolvan_test::nextAddress();
    auto cam = camera(AuthMode::Type2, ip);
    Recorder rec;
    TOLVAN_HANDLE h = nullptr;
    // This type 2 login is what the library must remember; the rounds below depend on it having
    // succeeded.
    ASSERT_EQ(tolvan_test::connect(ip, 2, kUser, kPassword, &rec, &h), 100);
    ASSERT_TRUE(rec.waitState(1, 5000));
    TOLVAN_Disconnect(h);
    ASSERT_TRUE(rec.waitState(6, 5000));

    for (AuthMode downgraded : {AuthMode::Type1, AuthMode::None}) {
        cam->setAuth(downgraded);
        // Drops the record of the type 2 login, which would otherwise make the empty-logins check
        // fail.
        cam->clearRecords();
        LogCapture log;
        Recorder rec2;
        ASSERT_EQ(tolvan_test::connect(ip, 2, kUser, kPassword, &rec2, &h), 100);
        ASSERT_TRUE(rec2.waitStates(1, 5000));
        EXPECT_EQ(rec2.states()[0], 4);
        EXPECT_EQ(log.count("plain digest login refused"), 1);
        EXPECT_TRUE(cam->logins().empty());
    }
}

TEST_F(Login, NoSecretReachesTheLog) {
    std::string ip = tolvan_test::nextAddress();
    auto cam = camera(AuthMode::Type2, ip);
    cam->setDefaultReply({true, 100, 0, "", 0});
    LogCapture log;
    Recorder rec;
    TOLVAN_HANDLE h = nullptr;
    ASSERT_EQ(tolvan_test::connect(ip, 2, kUser, kPassword, &rec, &h), 100);
    ASSERT_TRUE(rec.waitState(1, 5000));
    const std::string newPassword = "N3w-Secret#";
    // Changes the password while connected. The single login counted further down shows that this
    // did not log in again.
    EXPECT_EQ(TOLVAN_ResetConnectParam(h, kUser, newPassword.c_str()), 100);
    EXPECT_EQ(TOLVAN_ResetConnectParam(h, kUser, ""), 103);
    // Sends the new password inside a request body, a second way by which it could end up in the
    // log.
    const std::string userJson = std::string("{\"user\":\"admin\",\"password\":\"") + newPassword + "\"}";
    EXPECT_EQ(TOLVAN_SetDefaultUser(h, userJson.c_str(), static_cast<int>(userJson.size())), 100);
    TOLVAN_Disconnect(h);
    ASSERT_TRUE(rec.waitState(6, 5000));

    auto logins = cam->logins();
    ASSERT_EQ(logins.size(), 1u);
    // Both passwords, plus the digest and key as the camera received them. No entry may be empty,
    // since find("") matches at 0 in every line.
    std::vector<std::string> secrets = {kPassword, newPassword, logins[0].digest, logins[0].key,
                                        tolvan_test::digestTexts()};
    std::string texts = tolvan_test::digestTexts();
    // The 5- and 4-character texts; the 3-character one is too short to tell apart from ordinary text.
    for (size_t start = 0, i = 0; i < 4; ++i) {
        size_t comma = texts.find(',', start);
        secrets.push_back(texts.substr(start, comma - start));
        start = comma + 1;
    }
    // Without captured lines the loop below would pass without checking anything.
    ASSERT_FALSE(log.lines().empty());
    for (const std::string& line : log.lines())
        for (const std::string& s : secrets) EXPECT_EQ(line.find(s), std::string::npos) << s << " in " << line;
}

TEST(LoginPool, PoolSizeIsClampedAndNoLimit) {
    // The requested pool size and the idle count expected after init: 300 is cut to 256, -1 is
    // raised to 0, and 3 is kept.
    struct Row {
        int pool;
        uint32_t preallocated;
    } rows[] = {{300, 256}, {-1, 0}, {3, 3}};
    for (const Row& r : rows) {
        ASSERT_EQ(tolvan_test::initLibrary(r.pool), 100);
        // Read before the first connect, so the count shows only what init prepared.
        EXPECT_EQ(tolvan::tcp_client().idle.count, r.preallocated);
        std::string ip = tolvan_test::nextAddress();
        FakeTolvanCamera::Config cfg;
        cfg.port = tolvan_test::cameraPort();
        cfg.address = ip;
        cfg.user = kUser;
        cfg.password = kPassword;
        FakeTolvanCamera cam(cfg);
        ASSERT_TRUE(cam.start());
        Recorder recs[5];
        TOLVAN_HANDLE hs[5];
        // Five connections at once exceed the pool in the rows with 0 and 3, so all five logins
        // show that the pool size is no upper limit.
        for (int i = 0; i < 5; ++i) ASSERT_EQ(tolvan_test::connect(ip, 2, kUser, kPassword, &recs[i], &hs[i]), 100);
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(recs[i].waitState(1, 5000)) << r.pool;
        for (int i = 0; i < 5; ++i) TOLVAN_Disconnect(hs[i]);
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(recs[i].waitState(6, 5000));
        // Needed before the next row, whose init would otherwise return 102.
        TOLVAN_Release();
    }
}

// The order matters: the first init fails and must leave the library stopped, so the next three
// calls return 101; the later ones need the init that succeeds.
TEST(LoginLibrary, InitChecks) {
    LogCapture log;
    EXPECT_EQ(TOLVAN_Init("x", 1, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 103);
    EXPECT_TRUE(log.contains("connect callback function can not be null"));
    TOLVAN_HANDLE h = nullptr;
    EXPECT_EQ(TOLVAN_Connect(0, 0, "127.0.0.1", 8600, 2, "a", "b", nullptr, 0, nullptr, 100, &h), 101);
    EXPECT_EQ(TOLVAN_SetAutoReconnect(1, 1), 101);
    // &h is not a real handle. The result 101 shows that the running check comes before any look
    // at it.
    EXPECT_EQ(TOLVAN_RebootDevice(&h), 101);
    auto onConnect = [](TOLVAN_HANDLE, int, void*) {};
    // Only the connect callback is required; the missing others are logged and init still
    // succeeds.
    EXPECT_EQ(TOLVAN_Init("x", 1, 0, 0, onConnect, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 100);
    EXPECT_TRUE(log.contains("some callback function is null"));
    EXPECT_EQ(TOLVAN_Init("x", 1, 0, 0, onConnect, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 102);
    EXPECT_TRUE(log.contains("net sdk is running already"));
    // 103 instead of 101 also shows that the refused second init left the library running.
    EXPECT_EQ(TOLVAN_Connect(0, 0, "127.0.0.256", 8600, 2, "a", "b", nullptr, 0, nullptr, 100, &h), 103);
    EXPECT_TRUE(log.contains("invalid server ip 127.0.0.256"));
    EXPECT_EQ(TOLVAN_Connect(0, 0, "127.0.0.1", 8600, 2, "a", "b", nullptr, 0, nullptr, 100, nullptr), 103);
    EXPECT_EQ(TOLVAN_RebootDevice(nullptr), 103);
    EXPECT_EQ(TOLVAN_SetAutoReconnect(1, 0), 100);
    TOLVAN_Release();
    // A second release on a stopped library must simply return.
    TOLVAN_Release();
}
