// DestroyedSession over qerpc with links dialled to fake LAN cameras: the
// link whose stream two FLV players of the session's user watch stays
// open, the other closes; a second destroy closes nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/global/flvcheck.h"
#include "common/global/flvctx.h"
#include "controller/apicontroller.h"
#include "liveengine/child.h"
#include "qorvlivesrv/camera.h"
#include "support/api_qerpc_fixture.h"
#include "support/dialled_camera.h"
#include "support/live_server.h"
#include "support/log_capture.h"
#include "support/session_tables.h"
#include "testsupport/wait.h"

namespace pellwin::controller {
namespace {

using namespace std::chrono_literals;
using liveengine::testing::Child;
using liveengine::testing::TempDir;
using ostrel::testsupport::waitUntil;

struct DestroyWithFlv : useragent::ApiTcpServer {
    testsupport::LiveServer live;
    TempDir dir;
    testsupport::LogCapture logs;

    void SetUp() override {
        ASSERT_TRUE(live.up);
        global::SetLiveSessions(live.srv->Session);
        RegisterControllers(*clientSvc);
        RegisterControllers(*svc);
        ApiTcpServer::SetUp();
    }
    void TearDown() override {
        ApiTcpServer::TearDown();
        global::SetLiveSessions(nullptr);
        for (const char* k : {"uf-cam-kept", "uf-cam-closed"}) global::ConnectionCache.Remove(k);
        global::SessionCache.Remove("s-flv");
    }
};

TEST_F(DestroyWithFlv, TheWatchedLinkStaysOpen) {
    auto si = testsupport::AddSession("uf", "s-flv");
    auto closes = std::make_shared<testsupport::ClientLookupCloseCB>();
    testsupport::DialledCamera kept(si, "cam-kept", closes);
    testsupport::DialledCamera closed(si, "cam-closed", closes);

    auto made = live.srv->Session->CreateSession("cam-kept", "cam-kept");
    ASSERT_TRUE(made.ok());
    auto stream = made.value();
    stream->SetValue("ctx", std::make_shared<global::FlvCtx>(global::FlvCtx{"uf"}));
    qorvlivesrv::testing::CameraFeed feed(stream, qorvlivesrv::testing::H264Clip());
    const char* tool = std::getenv("FLVCHECK");
    std::vector<std::unique_ptr<Child>> players;
    for (int i = 0; i < 2; ++i) {
        players.push_back(std::make_unique<Child>(
            std::vector<std::string>{tool ? tool : "flvcheck", "--seconds", "300", live.flvUrl("cam-kept")}, dir.path,
            "p" + std::to_string(i)));
        ASSERT_TRUE(players.back()->Started());
        ASSERT_TRUE(waitUntil([&] { return stream->SubCount() == i + 1; }, 60s)) << stream->SubCount();
    }

    auto client = Client();
    ASSERT_NE(client, nullptr);
    DestroyedSession::Req req;
    req.set_session_id("s-flv");
    auto r = DestroyedSession::Module::Call(*client, DestroyedSession::kCmdID, pellwin::Context::Background(), req);
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(r.value().packet->Code, 0u);
    EXPECT_TRUE(logs.WaitFor("DestroyedSession, remove sid: s-flv, ok, close conn: 2, starting...", 30s, 1, "warn"));
    EXPECT_TRUE(closed.CameraSawClose());
    EXPECT_TRUE(logs.WaitFor("DestroyedSession, sessionid: s-flv, did: cam-kept,  close skip, session delay close.",
                             30s, 1, "warn"));
    EXPECT_TRUE(logs.Has("DestroyedSession, sessionid: s-flv, did: cam-closed,  Close.", "debug"));
    EXPECT_TRUE(kept.Connected());

    r = DestroyedSession::Module::Call(*client, DestroyedSession::kCmdID, pellwin::Context::Background(), req);
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(r.value().packet->Code, 120u);
    EXPECT_TRUE(logs.WaitFor(", DestroyedSession, DestructHandle, useMs: ", 30s, 2, "info"));
    EXPECT_EQ(logs.Count("DestroyedSession, remove sid: s-flv"), 1);
    EXPECT_TRUE(kept.Connected());
    (void)client->Close();
    players.clear();
    live.srv->Session->CloseSession("cam-kept");
}

}  // namespace
}  // namespace pellwin::controller
