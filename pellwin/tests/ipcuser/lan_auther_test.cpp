// ctest-labels: tsan
// LanAuther against the camera mode of the qerpc peer: the refusals by
// code, the two proof forms, a fresh key per answer handed to the attempt
// that waits for the user, and no proof or key in any log line.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "camera_link.h"
#include "qerpc/rpctcpserver.h"
#include "ravlink/ipc/user/acting.h"
#include "support/log_capture.h"
#include "testsupport/wait.h"
#include "uauser/lanauth.h"
#include "util/util.h"

namespace pellwin::ipcuser {
namespace {

using testing::CameraLink;
using namespace std::chrono_literals;

bool lowerHex32(const std::string& s) {
    if (s.size() != 32) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string sessionKeyOf(const std::string& json) {
    const std::string tag = R"("session_key":")";
    auto at = json.find(tag);
    if (at == std::string::npos) return "";
    auto end = json.find('"', at + tag.size());
    return json.substr(at + tag.size(), end - at - tag.size());
}

TEST(LanAuther, RefusesByCodeAndAnswersAValidProofWithAFreshKey) {
    auto& table = uauser::LanCredentialTable();
    table.Set("lan-plain", "$Lplain-salt-1");
    table.Set("lan-derived", "derived-salt-1");
    const std::string derived = util::GenLslatSignkey("lan-derived", "derived-salt-1");
    const std::string longText(kLanAuthFieldMax + 1, 'u');
    struct Row {
        const char* what;
        std::string user, pwd;
        uint64_t code;
    } rows[] = {
        {"empty user", "", "$Lplain-salt-1", 104},
        {"empty proof", "lan-plain", "", 104},
        {"oversized user", longText, "x", 104},
        {"oversized proof", "lan-plain", longText, 104},
        {"unknown user", "nobody", "$Lplain-salt-1", 103},
        {"wrong proof", "lan-plain", "$Lplain-salt-2", 51},
        {"salt of a derived user", "lan-derived", "derived-salt-1", 51},
        {"plain salt", "lan-plain", "$Lplain-salt-1", 0},
        {"derived proof", "lan-derived", derived, 0},
        {"plain salt again", "lan-plain", "$Lplain-salt-1", 0},
    };
    testsupport::LogCapture logs;
    CameraLink link(nullptr);
    std::set<std::string> keys;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string json = R"({"user":")" + r.user + R"(","pwd":")" + r.pwd + R"("})";
        auto a = link.Answer(link.Request(testing::kLanAuth, json));
        ASSERT_TRUE(a.has_value());
        EXPECT_EQ(a->frame.code, r.code);
        if (r.code != 0) {
            EXPECT_TRUE(a->frame.payload.empty());
            continue;
        }
        const std::string key = sessionKeyOf(a->json);
        EXPECT_TRUE(lowerHex32(key)) << a->json;
        EXPECT_TRUE(keys.insert(key).second) << "a key given twice";
    }
    EXPECT_EQ(keys.size(), 3u);
    for (const auto& l : logs.Lines()) {
        EXPECT_EQ(l.msg.find("plain-salt"), std::string::npos) << l.msg;
        EXPECT_EQ(l.msg.find(derived), std::string::npos) << l.msg;
        for (const auto& k : keys) EXPECT_EQ(l.msg.find(k), std::string::npos) << l.msg;
    }
    table.Remove("lan-plain");
    table.Remove("lan-derived");
}

TEST(LanAuther, TheKeyAndConnectionGoToTheAttemptThatWaitsForTheUser) {
    uauser::LanCredentialTable().Set("lan-waited", "$Lwaited-salt");
    CameraLink link(nullptr);
    std::optional<uauser::LanHandover> got;
    std::thread attempt([&] {
        auto r = uauser::LanAttempts().Await("lan-waited", std::chrono::steady_clock::now() + 30s);
        if (r.ok()) got = r.value();
    });
    ASSERT_TRUE(ostrel::testsupport::waitUntil([] { return uauser::LanAttempts().Waiting("lan-waited") == 1; }));
    auto a = link.Answer(link.Request(testing::kLanAuth, R"({"user":"lan-waited","pwd":"$Lwaited-salt"})"));
    ASSERT_TRUE(a.has_value());
    ASSERT_EQ(a->frame.code, 0u);
    const std::string answered = sessionKeyOf(a->json);
    attempt.join();
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(lowerHex32(got->key));
    EXPECT_NE(got->conn, nullptr);
    EXPECT_EQ(got->key, answered);
    uauser::LanCredentialTable().Remove("lan-waited");
}

}  // namespace
}  // namespace pellwin::ipcuser

namespace pellwin::ipcuser {
namespace {

// A camera that connects to one of the agent's own listeners authenticates
// there, on the same registry.
TEST(LanAuther, ACameraDiallingTheAgentsListenerIsAnswered) {
    uauser::LanCredentialTable().Set("lan-listener", "$Llistener-salt");
    auto s = qerpc::NewRPCTCPServer("tcp://127.0.0.1:0", {});
    ASSERT_TRUE(s.ok()) << s.error().text();
    auto server = std::move(s.value());
    server->Service = uauser::CameraService();
    std::thread serving([&] { (void)server->Serve(); });
    const std::string addr = server->Addr();
    const auto port = static_cast<uint16_t>(std::stoi(addr.substr(addr.rfind(':') + 1)));

    qerpc_peer::CameraMode::Config cfg;
    cfg.key = testsupport::RunKey();
    qerpc_peer::CameraMode cam(cfg);
    std::string error;
    ASSERT_TRUE(cam.DialAgent("tcp", port, error)) << error;
    auto wrong = cam.AgentRequest(testing::kLanAuth, R"({"user":"lan-listener","pwd":"$Lother"})", 30s, error);
    ASSERT_TRUE(wrong.has_value()) << error;
    EXPECT_EQ(wrong->frame.code, 51u);
    auto right = cam.AgentRequest(testing::kLanAuth, R"({"user":"lan-listener","pwd":"$Llistener-salt"})", 30s, error);
    ASSERT_TRUE(right.has_value()) << error;
    EXPECT_EQ(right->frame.code, 0u);
    EXPECT_TRUE(lowerHex32(sessionKeyOf(right->json))) << right->json;

    server->Stop();
    serving.join();
    uauser::LanCredentialTable().Remove("lan-listener");
}

}  // namespace
}  // namespace pellwin::ipcuser
