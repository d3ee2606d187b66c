// The live server as start-up makes it: loopback listeners on the
// configured ports, the publish hooks and the admission of issued names
// with FFmpeg publishing over RTMP, and both heartbeat switches off.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/app/startflv.h"
#include "common/global/conf.h"
#include "common/global/flvcheck.h"
#include "common/global/flvctx.h"
#include "fake_media/flv_writer.h"
#include "liveengine/child.h"
#include "logic/flvlinks.h"
#include "support/free_port.h"
#include "support/log_capture.h"
#include "testsupport/wait.h"
#include "uauser/config.h"

namespace pellwin::app {
namespace {

using namespace std::chrono_literals;
using liveengine::testing::Child;
using liveengine::testing::TempDir;
using ostrel::testsupport::waitUntil;

const std::string kDid = "QORV-000123-START";

// The local addresses of the listening TCP sockets on `port`, as
// /proc/net/tcp writes them ("0100007F" for 127.0.0.1).
std::vector<std::string> ListeningOn(uint16_t port) {
    std::ifstream f("/proc/net/tcp");
    std::string line;
    std::vector<std::string> out;
    char want[8];
    snprintf(want, sizeof want, "%04X", port);
    while (std::getline(f, line)) {
        std::istringstream s(line);
        std::string sl, local, remote, state;
        s >> sl >> local >> remote >> state;
        if (state == "0A" && local.size() > 5 && local.substr(local.size() - 4) == want)
            out.push_back(local.substr(0, local.find(':')));
    }
    return out;
}

TEST(StartFlv, ALoopbackServerWithTheAgentsHooksAndAdmission) {
    testsupport::LogCapture logs;
    auto& pc = global::PrivateConf;
    pc.RtmpPort = testsupport::FreePort();
    pc.FlvhttpPort = testsupport::FreePort();
    pc.FlvhttpsPort = testsupport::FreePort();
    pc.LiveHost = "127.0.0.1";
    pc.FlvhttpsCert.clear();
    pc.FlvhttpsKey.clear();
    ASSERT_TRUE(uauser::Config::DebugConnHBD() && uauser::Config::DebugConnHBU()) << "on from package start";

    logic::SetHttpsFlvServing(true);
    auto st = startFlv();
    ASSERT_TRUE(st.ok()) << st.error().text();
    // No HTTPS-FLV: the FLV links name the HTTP-FLV port that listens.
    EXPECT_FALSE(logic::HttpsFlvServing());
    pc.LiveDomain = "127.0.0.1";
    EXPECT_EQ(logic::GetFlvLink("p"), "http://127.0.0.1:" + std::to_string(pc.FlvhttpPort) + "/live/p.flv");
    auto live = LiveServer();
    ASSERT_NE(live, nullptr);
    ASSERT_TRUE(live->baseServer->WaitRunning(60s));
    EXPECT_FALSE(uauser::Config::DebugConnHBD());
    EXPECT_FALSE(uauser::Config::DebugConnHBU());
    EXPECT_EQ(global::LiveSessions(), live->Session);
    EXPECT_TRUE(logs.Has("no flvhttps_cert or flvhttps_key: HTTPS-FLV is not started", "warn"));
    for (int64_t port : {pc.RtmpPort, pc.FlvhttpPort}) {
        EXPECT_EQ(ListeningOn(static_cast<uint16_t>(port)), std::vector<std::string>{"0100007F"}) << port;
    }
    EXPECT_TRUE(ListeningOn(static_cast<uint16_t>(pc.FlvhttpsPort)).empty());

    // A live stream that issued one talk-back name.
    auto made = live->Session->CreateSession(kDid, "0123456789abcdef0123456789abcdef");
    ASSERT_TRUE(made.ok());
    auto ctx = std::make_shared<global::FlvCtx>("u1");
    ctx->SetFlvCtx(*made.value());
    const std::string issued = kDid + "_00112233445566778899aabbccddeeff";
    ctx->IssueRtmpStream(issued);

    TempDir dir;
    const std::string file = dir.path + "/talk.flv";
    fake_media::FlvSettings fs;
    fs.video = false;
    fs.seconds = 30;
    std::string error;
    ASSERT_TRUE(fake_media::writeFlv(file, fs, error)) << error;
    auto publish = [&](const std::string& name, const std::string& tag) {
        const std::string url = "rtmp://127.0.0.1:" + std::to_string(pc.RtmpPort) + "/live/" + name;
        return std::make_unique<Child>(
            std::vector<std::string>{"/usr/bin/ffmpeg", "-v", "error", "-re", "-i", file, "-c", "copy", "-f", "flv", url},
            dir.path, tag);
    };
    auto refused = publish(kDid + "_ffeeddccbbaa99887766554433221100", "refused");
    EXPECT_NE(refused->Wait(60s), 0) << "an unissued name";
    EXPECT_FALSE(logs.Has("rtmp pub start did: " + kDid + " , sid: ffeeddccbbaa99887766554433221100"));

    auto admitted = publish(issued, "admitted");
    EXPECT_TRUE(logs.WaitFor("rtmp pub start did: " + kDid + " , sid: 00112233445566778899aabbccddeeff", 60s, 1,
                             "debug"));
    admitted->Kill();
    live->Session->CloseSession(kDid);
    global::SetLiveSessions(nullptr);
    live->Stop();
}

}  // namespace
}  // namespace pellwin::app
