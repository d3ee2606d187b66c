// The live-stream checks on a running live server with real HTTP-FLV
// players (flvcheck), and the sweep keeping the connection a watched
// stream needs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include "common/global/flvcheck.h"
#include "common/global/flvctx.h"
#include "common/global/global.h"
#include "common/global/sessiontimeout.h"
#include "liveengine/child.h"
#include "qorvlivesrv/camera.h"
#include "support/dialled_camera.h"
#include "support/live_server.h"
#include "support/log_capture.h"
#include "support/manual_idle_clock.h"
#include "support/session_tables.h"
#include "testsupport/wait.h"

namespace pellwin::global {
namespace {

using namespace std::chrono_literals;
using liveengine::testing::Child;
using liveengine::testing::TempDir;
using ostrel::testsupport::waitUntil;

constexpr int64_t kNow = 1'800'000'000;

// FLVCHECK can name the player program; without it the bare name is used.
std::string flvcheckTool() {
    const char* t = std::getenv("FLVCHECK");
    return t ? t : "flvcheck";
}

// The checks under test find the live server through the global set here, so it is cleared again
// before the server member is destroyed.
class FlvPlayers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(live_.up);
        SetLiveSessions(live_.srv->Session);
    }
    void TearDown() override {
        SetLiveSessions(nullptr);
        // The session and connection tables are global too. Connections are keyed by uid and did,
        // so both cameras' entries are removed by hand.
        SessionCache.Remove("watching");
        for (auto* k : {"u1-cam-watched", "u1-cam-idle"}) ConnectionCache.Remove(k);
    }
    // A player of the stream, counted once the live session sees it.
    std::unique_ptr<Child> play(const qorvlivesrv::SessionPtr& s, int64_t viewersThen, const std::string& tag) {
        auto c = std::make_unique<Child>(
            std::vector<std::string>{flvcheckTool(), "--seconds", "300", live_.flvUrl("cam-watched")}, dir_.path, tag);
        // EXPECT is used because ASSERT cannot return from a function that has a return value.
        EXPECT_TRUE(c->Started()) << flvcheckTool();
        // The player is a separate process that connects in its own time, so its start alone does
        // not mean that the stream has a viewer.
        EXPECT_TRUE(waitUntil([&] { return s->SubCount() == viewersThen; }, 60s)) << s->SubCount();
        return c;
    }

    testsupport::LiveServer live_;
    TempDir dir_;
};

TEST_F(FlvPlayers, ViewerCountsDecideAndTheWatchedLinkOutlivesTheSweep) {
    auto si = testsupport::AddSession("u1", "watching", kNow - 100);
    auto closes = std::make_shared<testsupport::ClientLookupCloseCB>();
    testsupport::DialledCamera watched(si, "cam-watched", closes);
    testsupport::DialledCamera idle(si, "cam-idle", closes);

    auto made = live_.srv->Session->CreateSession("cam-watched", "cam-watched");
    ASSERT_TRUE(made.ok());
    auto stream = made.value();
    stream->SetValue("ctx", std::make_shared<FlvCtx>(FlvCtx{"u1"}));
    qorvlivesrv::testing::CameraFeed feed(stream, qorvlivesrv::testing::H264Clip());

    // One viewer is enough for checkFlv to keep the link, while CheckConnExistFlv needs a second
    // one.
    struct Case {
        int players;
        bool keptBySweep, anotherViewer;
    } cases[] = {{0, false, false}, {1, true, false}, {2, true, true}};
    std::vector<std::unique_ptr<Child>> players;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.players);
        // Players stay on from case to case, so each round adds only the missing ones.
        while (static_cast<int>(players.size()) < c.players)
            players.push_back(play(stream, static_cast<int64_t>(players.size()) + 1, "p" + std::to_string(players.size())));
        // The flag is cleared before each check, so a true value afterwards can only come from
        // that check. checkFlv sets it only for a kept stream; CheckConnExistFlv sets it in all
        // three cases.
        stream->CanAutoClose(false);
        EXPECT_EQ(checkFlv(*watched.Info(), *si), c.keptBySweep);
        EXPECT_EQ(stream->IsAutoClose(), c.keptBySweep) << "a kept stream may close once unwatched";
        stream->CanAutoClose(false);
        EXPECT_EQ(CheckConnExistFlv("u1", "cam-watched"), c.anotherViewer);
        EXPECT_TRUE(stream->IsAutoClose());
        EXPECT_FALSE(CheckConnExistFlv("someone-else", "cam-watched")) << "another user's stream is not looked at";
    }

    // Two players watching: the sweep keeps that link and closes the other.
    testsupport::LogCapture log;
    SessionTimeoutSweep sweep([] { return int64_t(10); }, std::make_shared<testsupport::ManualIdleClock>(kNow));
    // The two players from the last case are still connected, which is what saves the watched link
    // in this pass.
    sweep.RunOnce(kNow, 30s);
    EXPECT_TRUE(idle.CameraSawClose());
    EXPECT_TRUE(watched.Connected());
    EXPECT_TRUE(log.Has("CheckSessionTimeoutTask, si: watching, did: cam-watched, on flv, close skip.", "warn"));
    EXPECT_TRUE(log.Has("uid: u1, did: cam-watched, sessionid: watching, delay close", "debug"));

    // Nobody watches any more: the next pass closes it too.
    players.clear();
    // The server notices the departures with a delay. Sweeping before the count reaches zero would
    // keep the link once more.
    ASSERT_TRUE(waitUntil([&] { return !stream->HasSub(); }, 60s)) << stream->SubCount();
    sweep.RunOnce(kNow + 30, 30s);
    EXPECT_TRUE(watched.CameraSawClose());
    // One close for each camera over both passes.
    EXPECT_EQ(closes->Calls().size(), 2u);
    live_.srv->Session->CloseSession("cam-watched");
}

}  // namespace
}  // namespace pellwin::global
