// The time-out sweep over connections dialled to fake LAN cameras: what a
// silent session loses, what the cameras see, and what it keeps.
#include <gtest/gtest.h>

#include "common/global/global.h"
#include "common/global/sessiontimeout.h"
#include "support/dialled_camera.h"
#include "support/log_capture.h"
#include "support/manual_idle_clock.h"
#include "support/running_broker.h"
#include "support/session_tables.h"

namespace pellwin::global {
namespace {

using namespace std::chrono_literals;

constexpr int64_t kNow = 1'800'000'000;

class SweepAtCameras : public ::testing::Test {
protected:
    void TearDown() override {
        for (auto* k : {"silent", "talking"}) SessionCache.Remove(k);
        for (auto* k : {"u1-cam-s1", "u1-cam-s2", "u1-cam-back", "u2-cam-t1"}) ConnectionCache.Remove(k);
    }
    std::shared_ptr<testsupport::ClientLookupCloseCB> closes_ = std::make_shared<testsupport::ClientLookupCloseCB>();
    SessionTimeoutSweep sweep_{[] { return int64_t(10); }, std::make_shared<testsupport::ManualIdleClock>(kNow)};
};

TEST_F(SweepAtCameras, SilentSessionsLinksCloseAtTheCameraItStaysAndComesBack) {
    auto silent = testsupport::AddSession("u1", "silent", kNow - 11);
    auto talking = testsupport::AddSession("u2", "talking", kNow - 10);
    testsupport::DialledCamera s1(silent, "cam-s1", closes_);
    testsupport::DialledCamera s2(silent, "cam-s2", closes_);
    testsupport::DialledCamera t1(talking, "cam-t1", closes_);
    testsupport::RunningBroker broker("u1", "pw-u1");
    silent->SetMqcli(broker.Connect(silent->UserConfig));

    testsupport::LogCapture log;
    sweep_.RunOnce(kNow, 30s);

    EXPECT_TRUE(s1.CameraSawClose());
    EXPECT_TRUE(s2.CameraSawClose());
    EXPECT_TRUE(t1.Connected()) << "a session silent for exactly the time-out keeps its links";
    const auto calls = closes_->Calls();
    ASSERT_EQ(calls.size(), 2u);
    for (const auto& c : calls) {
        EXPECT_EQ(c.userid, "u1");
        EXPECT_TRUE(c.did == "cam-s1" || c.did == "cam-s2") << c.did;
        EXPECT_TRUE(c.sessionFound) << "the session stays, so its client can be told";
    }
    EXPECT_EQ(silent->Mqcli(), nullptr);
    EXPECT_EQ(broker.Disconnects(), 1u);
    EXPECT_TRUE(broker.WaitNoLink());
    EXPECT_TRUE(SessionCache.Get("silent").ok());

    // Still silent: nothing left to close or stop.
    talking->SetLastPingSec(kNow + 30);
    sweep_.RunOnce(kNow + 30, 30s);
    EXPECT_EQ(closes_->Calls().size(), 2u);
    EXPECT_EQ(log.Count("CheckSessionTimeoutTask, sessionid: silent, si.Mqcli.Stop()."), 1) << "stopped once";
    EXPECT_EQ(broker.Disconnects(), 1u);

    // The client is back: it pings and dials again; the next pass leaves it be.
    silent->SetLastPingSec(kNow + 55);
    talking->SetLastPingSec(kNow + 60);
    testsupport::DialledCamera back(silent, "cam-back", closes_);
    sweep_.RunOnce(kNow + 60, 30s);
    EXPECT_TRUE(log.Has("CheckSessionTimeoutTask, sessionid: silent(u1), diffsec: 5."));
    EXPECT_TRUE(back.Connected());
    EXPECT_EQ(closes_->Calls().size(), 2u);

    EXPECT_TRUE(t1.Connected());

    // Both silent now: the new link goes the same way, and the other's.
    sweep_.RunOnce(kNow + 90, 30s);
    EXPECT_TRUE(back.CameraSawClose());
    EXPECT_TRUE(t1.CameraSawClose());
    EXPECT_EQ(closes_->Calls().size(), 4u);
}

}  // namespace
}  // namespace pellwin::global
