// The session time-out sweep and the live-stream checks that keep a
// connection open.
#include <gtest/gtest.h>

#include <atomic>

#include "common/global/flvcheck.h"
#include "common/global/flvctx.h"
#include "common/global/global.h"
#include "common/global/sessiontimeout.h"
#include "support/log_capture.h"
#include "support/manual_idle_clock.h"
#include "support/session_tables.h"

namespace pellwin::global {
namespace {

using namespace std::chrono_literals;

using testsupport::AddConn;
using testsupport::AddSession;
using testsupport::ConnClosed;

constexpr int64_t kNow = 1'800'000'000;

class Sweep : public ::testing::Test {
protected:
    void TearDown() override {
        SetLiveSessions(nullptr);
        for (auto* k : {"late", "edge", "fresh"}) SessionCache.Remove(k);
        for (auto* k : {"u1-cam-a", "u1-cam-b", "u2-cam-c", "u3-cam-d"}) ConnectionCache.Remove(k);
    }
};

TEST(SweepInterval, ArgumentRaisedToThirty) {
    struct Case {
        int64_t arg, want;
    } cases[] = {{10, 30}, {0, 30}, {-5, 30}, {30, 30}, {31, 31}, {60, 60}, {180, 180}};
    for (const auto& c : cases) EXPECT_EQ(SessionTimeoutSweep::Interval(c.arg).count(), c.want) << c.arg;
}

TEST_F(Sweep, SilentSessionLosesConnectionsAndBrokerClientOnceButStays) {
    auto late = AddSession("u1", "late", kNow - 11);
    auto edge = AddSession("u2", "edge", kNow - 10);  // equal to the time-out: kept
    auto la = AddConn(late, "cam-a");
    auto lb = AddConn(late, "cam-b");
    auto ec = AddConn(edge, "cam-c");
    late->SetMqcli(std::make_shared<qemq::QEMQClient>(late->UserConfig));

    testsupport::LogCapture log;
    SessionTimeoutSweep sweep([] { return int64_t(10); }, std::make_shared<testsupport::ManualIdleClock>(kNow));
    sweep.RunOnce(kNow, 30s);

    EXPECT_TRUE(log.Has("CheckSessionTimeoutTask, sessionid: late(u1), diffsec: 11.", "debug"));
    EXPECT_TRUE(log.Has("CheckSessionTimeoutTask, sessionid: edge(u2), diffsec: 10.", "debug"));
    EXPECT_TRUE(log.Has("CheckSessionTimeoutTask, did: cam-a, uid: u1, sessionid: late, Close.", "debug"));
    EXPECT_TRUE(log.Has("CheckSessionTimeoutTask, did: cam-b, uid: u1, sessionid: late, Close.", "debug"));
    EXPECT_EQ(log.Count("sessionid: edge, Close."), 0);
    EXPECT_EQ(log.Count("CheckSessionTimeoutTask, sessionid: late, si.Mqcli.Stop()."), 1);
    EXPECT_EQ(log.Count("CheckSessionTimeoutTask, run interval: 30, OK."), 1);
    EXPECT_EQ(late->Mqcli(), nullptr);
    EXPECT_TRUE(SessionCache.Get("late").ok());
    EXPECT_TRUE(ConnClosed(la));
    EXPECT_TRUE(ConnClosed(lb));
    EXPECT_FALSE(ConnClosed(ec));  // open until this very close

    // Examined again with nothing left to stop.
    sweep.RunOnce(kNow + 30, 30s);
    EXPECT_EQ(log.Count("si.Mqcli.Stop()"), 1);
    EXPECT_EQ(log.Count("QEMQClient.Stop()"), 1);

    // A ping makes it current again.
    late->SetLastPingSec(kNow + 55);
    const int before = log.Count("sessionid: late(u1)");
    sweep.RunOnce(kNow + 60, 30s);
    EXPECT_TRUE(log.Has("CheckSessionTimeoutTask, sessionid: late(u1), diffsec: 5."));
    EXPECT_EQ(log.Count("sessionid: late(u1)"), before + 1);
}

TEST_F(Sweep, LoopWaitsTheIntervalOnTheInjectedClockAndStopsJoined) {
    struct Case {
        int64_t arg;
        std::chrono::milliseconds cycle;
    } cases[] = {{10, 30s}, {60, 60s}};
    for (const auto& c : cases) {
        auto late = AddSession("u1", "late", kNow - 100);
        auto la = AddConn(late, "cam-a");
        auto clock = std::make_shared<testsupport::ManualIdleClock>(kNow);
        testsupport::LogCapture log;
        SessionTimeoutSweep sweep([] { return int64_t(10); }, clock);
        sweep.Start(c.arg);
        EXPECT_EQ(clock->WaitSleeping(), c.cycle) << c.arg;
        EXPECT_EQ(log.Count("CheckSessionTimeoutTask, run interval"), 0) << "no pass before one interval";
        clock->Advance(c.cycle.count() / 1000);
        EXPECT_EQ(log.Count("CheckSessionTimeoutTask, run interval: " + std::to_string(c.cycle.count() / 1000) + ", OK."),
                  1)
            << c.arg;
        EXPECT_TRUE(ConnClosed(la));
        sweep.Stop();
        SessionCache.Remove("late");
        ConnectionCache.Remove("u1-cam-a");
    }
}

std::shared_ptr<qorvlivesrv::SessionGroup> liveGroup() {
    auto engine = std::make_shared<liveengine::Engine>(liveengine::Config{}, logs::DefaultLog(), liveengine::hub::Hooks{});
    return std::make_shared<qorvlivesrv::SessionGroup>(engine);
}

TEST_F(Sweep, LiveStreamChecksWithoutViewersCloseAndMarkOnlyOwnStreams) {
    auto group = liveGroup();
    SetLiveSessions(group);
    auto si = AddSession("u3", "fresh", kNow);
    auto ci = AddConn(si, "cam-d");

    struct Case {
        std::string name;
        bool live, withCtx;
        std::string uid;
        bool markedBySweep, markedByClose;
    } cases[] = {
        {"no live session", false, false, "", false, false},
        {"no ctx", true, false, "", true, true},
        {"other uid", true, true, "someone-else", false, false},
        {"own stream, no viewer", true, true, "u3", false, true},
    };
    for (const auto& c : cases) {
        group->CloseSession("cam-d");
        qorvlivesrv::SessionPtr live;
        if (c.live) {
            auto made = group->SessionReady("cam-d", "live/cam-d");
            ASSERT_TRUE(made.ok()) << c.name;
            live = made.value();
            live->CanAutoClose(false);
            if (c.withCtx) live->SetValue("ctx", std::make_shared<FlvCtx>(FlvCtx{c.uid}));
        }
        EXPECT_FALSE(checkFlv(*ci, *si)) << c.name;
        if (live) {
            EXPECT_EQ(live->IsAutoClose(), c.markedBySweep) << c.name;
        }
        if (live) live->CanAutoClose(false);
        EXPECT_FALSE(CheckConnExistFlv("u3", "cam-d")) << c.name;
        if (live) {
            EXPECT_EQ(live->IsAutoClose(), c.markedByClose) << c.name;
        }
    }
    group->CloseSession("cam-d");
    group->Stop();
}

}  // namespace
}  // namespace pellwin::global
