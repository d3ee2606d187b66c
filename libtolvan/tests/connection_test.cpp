// Connection life: keepalives, time-outs, close, reconnects, destruction, the send path.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "fake_tolvan_camera.h"
#include "ostrel/tagged_list.h"
#include "support/tolvan_test_support.h"
#include "tcp_client/tcp_client_internal.h"
#include "tolvan_sdk.h"

using fake_tolvan::AuthMode;
using fake_tolvan::Bytes;
using fake_tolvan::FakeTolvanCamera;
using tolvan_test::LogCapture;
using tolvan_test::Recorder;
using Clock = std::chrono::steady_clock;

namespace {

const char* const kUser = "admin";
const char* const kPassword = "camPass1";

class Connection : public ::testing::Test {
protected:
    void start(int autoReconnect = 0, int interval = 2) {
        ASSERT_EQ(tolvan_test::initLibrary(4, autoReconnect, interval), 100);
        ip_ = tolvan_test::nextAddress();
        FakeTolvanCamera::Config cfg;
        cfg.port = tolvan_test::cameraPort();
        cfg.address = ip_;
        cfg.user = kUser;
        cfg.password = kPassword;
        cfg.keepalive_ms = 3000;
        cam_ = std::make_unique<FakeTolvanCamera>(cfg);
        ASSERT_TRUE(cam_->start());
    }
    void TearDown() override {
        TOLVAN_Release();
        cam_.reset();
    }
    TOLVAN_HANDLE open(int channel, Recorder* rec, int sendBuf = 0, int recvBuf = 0) {
        TOLVAN_HANDLE h = nullptr;
        EXPECT_EQ(tolvan_test::connect(ip_, channel, kUser, kPassword, rec, &h, sendBuf, recvBuf), 100);
        EXPECT_TRUE(rec->waitState(1, 5000));
        return h;
    }
    std::vector<fake_tolvan::Frame> framesOfType(uint8_t type) {
        std::vector<fake_tolvan::Frame> out;
        for (auto& f : cam_->frames())
            if (f.type == type) out.push_back(f);
        return out;
    }

    // Recorders are user contexts: they must outlive the connections, which end in TearDown.
    Recorder& newRecorder() { return recorders_.emplace_back(); }

    std::string ip_;
    std::unique_ptr<FakeTolvanCamera> cam_;
    std::deque<Recorder> recorders_;
};

}  // namespace

TEST_F(Connection, KeepalivesAreAnswered) {
    start();
    cam_->setKeepalive(150);
    Recorder& rec = newRecorder();
    TOLVAN_HANDLE h = open(2, &rec);
    EXPECT_TRUE(cam_->waitFor([&] { return cam_->count(3) >= 4; }, 5000));
    for (auto& f : framesOfType(3)) EXPECT_EQ(f.raw, Bytes({0xF4, 0xF3, 0xF2, 0xF1, 1, 0, 0, 0, 3, 16, 0, 0, 0, 0, 0, 0}));
    TOLVAN_Disconnect(h);
    EXPECT_TRUE(rec.waitState(6, 5000));
}

TEST_F(Connection, MediaTimeoutOnlyWhenMediaIsAskedFor) {
    start();
    LogCapture log;
    Recorder& stream = newRecorder();
    Recorder& command = newRecorder();
    TOLVAN_HANDLE hs = open(0, &stream);  // mask 3 after login
    TOLVAN_HANDLE hc = open(2, &command);  // mask 0
    TOLVAN_SetMediaDataTimeout(hs, 1500);
    TOLVAN_SetMediaDataTimeout(hc, 1500);
    EXPECT_TRUE(log.contains("set media data timeout 1500"));
    ASSERT_TRUE(stream.waitState(8, 6000));
    EXPECT_TRUE(log.contains("recv media data timeout"));
    // The command connection's clock had the same time-out and gets as long
    // again to run out, which it must not: nothing more may follow.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(command.states(), (std::vector<int>{1}));
    TOLVAN_Disconnect(hc);
    EXPECT_TRUE(command.waitState(6, 5000));
}

TEST_F(Connection, CloseFrameReportsPeerClosed) {
    start();
    Recorder& rec = newRecorder();
    open(2, &rec);
    cam_->sendClose();
    ASSERT_TRUE(rec.waitState(7, 5000));
    // Auto-reconnect off: final, no further report. A reconnect would come
    // within this time: nothing more may follow.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(rec.states(), (std::vector<int>{1, 7}));
}

TEST_F(Connection, AutoReconnectAfterTheInterval) {
    start(1, 2);
    Recorder& rec = newRecorder();
    TOLVAN_HANDLE h = open(2, &rec);
    cam_->sendClose();
    ASSERT_TRUE(rec.waitState(7, 5000));
    auto closedAt = Clock::now();
    ASSERT_TRUE(rec.waitStates(3, 8000));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - closedAt).count();
    EXPECT_EQ(rec.states(), (std::vector<int>{1, 7, 1}));
    EXPECT_GE(ms, 900);
    EXPECT_LE(ms, 4500);
    EXPECT_EQ(cam_->logins().size(), 2u);
    TOLVAN_Disconnect(h);
    EXPECT_TRUE(rec.waitState(6, 5000));
    EXPECT_EQ(rec.states(), (std::vector<int>{1, 7, 1, 6}));
}

TEST_F(Connection, NewCredentialsRetryAtOnceAfterRefusal) {
    start(1, 30);
    cam_->setLoginResult(true, 0xE002);
    Recorder& rec = newRecorder();
    TOLVAN_HANDLE h = nullptr;
    ASSERT_EQ(tolvan_test::connect(ip_, 2, kUser, kPassword, &rec, &h), 100);
    ASSERT_TRUE(rec.waitState(4, 5000));
    LogCapture log;
    EXPECT_EQ(TOLVAN_RebootDevice(h), 103);  // not logged in
    EXPECT_TRUE(log.contains("is offline"));
    cam_->setLoginResult(false, 0);
    cam_->setCredentials(kUser, "otherPass");
    auto t0 = Clock::now();
    EXPECT_EQ(TOLVAN_ResetConnectParam(h, kUser, "otherPass"), 100);
    ASSERT_TRUE(rec.waitState(1, 5000));
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count(), 3000);
    EXPECT_EQ(rec.states(), (std::vector<int>{4, 1}));
    TOLVAN_Disconnect(h);
    EXPECT_TRUE(rec.waitState(6, 5000));
}

TEST_F(Connection, DisconnectDuringAnAttemptReportsOnlyClosed) {
    start(1, 2);
    cam_->setAuth(AuthMode::Silent);
    Recorder& rec = newRecorder();
    TOLVAN_HANDLE h = nullptr;
    ASSERT_EQ(tolvan_test::connect(ip_, 0, kUser, kPassword, &rec, &h), 100);
    ASSERT_TRUE(cam_->waitFor([&] { return cam_->accepted() == 1; }, 3000));
    TOLVAN_Disconnect(h);
    ASSERT_TRUE(rec.waitState(6, 10000));
    // Nothing more may follow: the attempt's late result gets its chance.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(rec.states(), (std::vector<int>{6}));
    // Right after the handle is handed out, too.
    Recorder& rec2 = newRecorder();
    ASSERT_EQ(tolvan_test::connect(ip_, 0, kUser, kPassword, &rec2, &h), 100);
    TOLVAN_Disconnect(h);
    ASSERT_TRUE(rec2.waitState(6, 10000));
    EXPECT_EQ(rec2.states(), (std::vector<int>{6}));
}

TEST_F(Connection, DisconnectAfterLoginSendsTheCloseFrame) {
    start();
    Recorder& rec = newRecorder();
    TOLVAN_HANDLE h = open(2, &rec);
    TOLVAN_Disconnect(h);
    ASSERT_TRUE(rec.waitState(6, 5000));
    EXPECT_TRUE(cam_->waitFor([&] { return cam_->count(2) == 1; }, 3000));
    // Nothing more may follow: a report after the close gets its chance.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(rec.states(), (std::vector<int>{1, 6}));
    // The handle is gone: calls on it are refused.
    LogCapture log;
    EXPECT_EQ(TOLVAN_EnableMediaTransmit(h, 1, 1), 121);
    EXPECT_TRUE(log.contains("is not running"));
}

TEST_F(Connection, MediaMaskCommands) {
    start();
    Recorder& rec = newRecorder();
    TOLVAN_HANDLE h = open(0, &rec);
    ASSERT_TRUE(cam_->waitFor([&] { return cam_->count(5) == 1; }, 3000));
    EXPECT_EQ(TOLVAN_EnableMediaTransmit(h, 1, 1), 100);  // already 3: nothing queued
    EXPECT_EQ(TOLVAN_EnableMediaTransmit(h, 1, 0), 100);
    EXPECT_EQ(TOLVAN_EnableMediaTransmit(h, 1, 0), 100);
    EXPECT_EQ(TOLVAN_EnableMediaTransmit(h, 0, 2), 100);
    ASSERT_TRUE(cam_->waitFor([&] { return cam_->count(5) == 3; }, 3000));
    // A data message goes behind them on the same connection: once it is in,
    // no other mask command was queued before it.
    EXPECT_EQ(TOLVAN_SendMsg(h, "m", 1), 100);
    ASSERT_TRUE(cam_->waitFor([&] { return cam_->count(4) == 1; }, 5000));
    auto cmds = framesOfType(5);
    ASSERT_EQ(cmds.size(), 3u);
    EXPECT_EQ(cmds[0].value, 3);
    EXPECT_EQ(cmds[1].value, 1);
    EXPECT_EQ(cmds[2].value, 2);
    for (auto& c : cmds) EXPECT_EQ(c.raw.size(), 16u);
    // The command connection gets no mask command at login.
    Recorder& rec2 = newRecorder();
    TOLVAN_HANDLE h2 = open(2, &rec2);
    // The same with a data message behind its login.
    EXPECT_EQ(TOLVAN_SendMsg(h2, "m", 1), 100);
    ASSERT_TRUE(cam_->waitFor([&] { return cam_->count(4) == 2; }, 5000));
    EXPECT_EQ(cam_->count(5), 3);
}

TEST_F(Connection, SendRingExactFit) {
    start();
    Recorder& rec = newRecorder();
    TOLVAN_HANDLE h = open(2, &rec, 64);
    LogCapture log;
    Bytes nine(9, 'n'), eight(8, 'e');
    EXPECT_EQ(TOLVAN_SendMsg(h, reinterpret_cast<const char*>(nine.data()), 9), 109);
    EXPECT_TRUE(log.contains("data_len=9, buf_size=64, buf_free=64"));
    EXPECT_EQ(TOLVAN_SendMsg(h, reinterpret_cast<const char*>(eight.data()), 8), 100);
    ASSERT_TRUE(cam_->waitFor([&] { return cam_->count(4) == 1; }, 3000));
    auto data = framesOfType(4);
    EXPECT_EQ(data[0].major, 25);
    EXPECT_EQ(data[0].minor, 0);
    EXPECT_EQ(data[0].cookie, 0u);
    EXPECT_EQ(data[0].body, eight);
    EXPECT_EQ(data[0].raw.size(), 16u + 48u);
    EXPECT_EQ(TOLVAN_SendMsg(h, nullptr, 0), 100);
    // The ring holds one frame at a time: wait until it has gone out.
    ASSERT_TRUE(cam_->waitFor([&] { return cam_->count(4) == 2; }, 3000));
    EXPECT_EQ(TOLVAN_SendMsg(h, nullptr, 5), 103);
    EXPECT_EQ(TOLVAN_SendMsg(h, "x", -1), 103);
    EXPECT_EQ(TOLVAN_SendTalkData(h, nullptr, 3), 103);
    EXPECT_EQ(TOLVAN_SendTalkData(h, "talk", 4), 100);
    ASSERT_TRUE(cam_->waitFor([&] { return cam_->count(4) == 3; }, 3000));
    data = framesOfType(4);
    EXPECT_EQ(data[1].major, 25);
    EXPECT_TRUE(data[1].body.empty());
    EXPECT_EQ(data[2].major, 23);
    EXPECT_EQ(data[2].body, Bytes({'t', 'a', 'l', 'k'}));
}

TEST_F(Connection, ReceiveBufferBoundAndCorruptInput) {
    start();
    LogCapture log;
    Recorder& rec = newRecorder();
    open(2, &rec, 0, 256);
    cam_->sendMessage(66, 0, 0, 0, Bytes(216, 'a'));  // 40 + 216 = the receive buffer
    ASSERT_TRUE(rec.waitFor([&] { return rec.events().size() == 1; }, 3000));
    EXPECT_EQ(rec.events()[0], std::string(216, 'a'));
    cam_->sendMessage(66, 0, 0, 0, Bytes(217, 'b'));
    ASSERT_TRUE(log.waitFor("recv invalid head data len 257", 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // pacing: the next input arrives apart
    Bytes junk = {0x01, 0x02, 0x03, 0x04, 1, 0, 0, 0, 4, 16, 0, 0, 9, 0, 0, 0, 'j', 'u', 'n', 'k'};
    cam_->sendRaw(junk);
    ASSERT_TRUE(log.waitFor("recv data is corrupted", 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // pacing: the next input arrives apart
    cam_->sendRaw(Bytes{0xF4, 0xF3, 0xF2, 0xF1, 1, 0, 0, 0, 9, 16, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(log.waitFor("recv invalid msg 1009", 3000));
    cam_->sendMessage(66, 0, 0, 0, Bytes{'o', 'k'});
    ASSERT_TRUE(rec.waitFor([&] { return rec.events().size() == 2; }, 3000));
    EXPECT_EQ(rec.events()[1], "ok");
    EXPECT_EQ(rec.states(), (std::vector<int>{1}));
}

TEST_F(Connection, PartlySentFrameEndsTheConnectionAtOnce) {
    start();
    LogCapture log;
    Recorder& rec = newRecorder();
    TOLVAN_HANDLE h = open(2, &rec, 64 << 20);
    cam_->pauseReading(true);
    // More than the socket buffers of both sides hold: the send times out part-way.
    std::vector<char> big(48 << 20, 'z');
    auto t0 = Clock::now();
    EXPECT_EQ(TOLVAN_SendMsg(h, big.data(), static_cast<int>(big.size())), 100);
    ASSERT_TRUE(rec.waitState(8, 5000));
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count(), 3000);
    EXPECT_TRUE(log.contains("send error"));
    EXPECT_TRUE(log.contains("a frame could not be sent completely"));
    cam_->pauseReading(false);
}

// A handle kept after its connection ended: the record serves the next
// connect under a handle of its own, and every call on the old handle is
// refused with 121 without touching the new connection.
TEST_F(Connection, AHandleKeptAfterDisconnectNeverReachesTheNextConnection) {
    start();
    Recorder& first = newRecorder();
    TOLVAN_HANDLE old = open(2, &first);
    // The pool's idle count, read under the pool's lock.
    auto idleCount = [] {
        tolvan::tolv_rua_list_s& idle = tolvan::tcp_client().idle;
        std::lock_guard<std::mutex> lock(idle.mutex);
        return idle.count;
    };
    const uint32_t idle = idleCount();
    TOLVAN_Disconnect(old);
    ASSERT_TRUE(first.waitState(6, 5000));
    // Back in the pool once its thread has recycled it.
    ASSERT_TRUE(first.waitFor([&] { return idleCount() == idle + 1; }, 5000));

    Recorder& second = newRecorder();
    TOLVAN_HANDLE current = open(2, &second);
    ASSERT_EQ(ostrel::record_of_handle<tolvan::tolv_rua_s>(old), ostrel::record_of_handle<tolvan::tolv_rua_s>(current))
        << "the test needs the record used again";
    ASSERT_NE(old, current);

    auto sent = [&] { return cam_->count(4) + cam_->count(5); };
    const int before = sent();
    char buf[256];
    int len = sizeof buf;
    const char talk[4] = {1, 2, 3, 4};
    LogCapture log;
    struct Call {
        const char* name;
        std::function<int()> run;
    } const calls[] = {
        {"message", [&] { return TOLVAN_SendMsg(old, "x", 1); }},
        {"talk", [&] { return TOLVAN_SendTalkData(old, talk, sizeof talk); }},
        {"command", [&] { return TOLVAN_GetStorageDiskInfo(old, buf, &len); }},
        {"media", [&] { return TOLVAN_EnableMediaTransmit(old, 1, 1); }},
        {"credentials", [&] { return TOLVAN_ResetConnectParam(old, "intruder", "other-pass"); }},
    };
    for (const Call& c : calls) EXPECT_EQ(c.run(), 121) << c.name;
    TOLVAN_SetMediaDataTimeout(old, 1);
    TOLVAN_ResetSendBuffer(old);
    TOLVAN_Disconnect(old);
    EXPECT_EQ(log.count("is not running") + log.count("is offline"), 8);

    // A message of the new connection and its arrival: whatever the old
    // handle had queued would have come before it.
    ASSERT_EQ(TOLVAN_SendMsg(current, "y", 1), 100);
    ASSERT_TRUE(cam_->waitFor([&] { return sent() > before; }, 3000));
    EXPECT_EQ(sent(), before + 1) << "only the new connection's own message arrived";
    EXPECT_EQ(second.states(), (std::vector<int>{1})) << "the new connection goes on";
    EXPECT_EQ(cam_->logins().size(), 2u) << "no login with the intruder's credentials";
}
