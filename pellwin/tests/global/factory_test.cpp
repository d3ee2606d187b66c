// The factory search's passes end to end: qerpc peer cameras on 127.0.0.1
// dialled over the LAN under the factory session, and the notices read back
// from a real WebSocket bound into that session.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../uauser/ravlink_support.h"
#include "common/global/conf.h"
#include "common/global/factory.h"
#include "common/global/global.h"
#include "common/global/ravlink_av.h"
#include "common/global/startup.h"
#include "common/global/wswriter.h"
#include "global/client_answers.h"
#include "support/dialled_camera.h"
#include "support/log_capture.h"
#include "support/session_tables.h"
#include "support/websocket_pair.h"
#include "support/connection_churn.h"
#include "testsupport/wait.h"
#include "uauser/conninfo.h"

namespace pellwin::global {
namespace {

using namespace std::chrono_literals;
using ostrel::testsupport::waitUntil;
using uauser::testing::LanCamera;

constexpr const char* kFactorySid = "factory-sid";
constexpr uint64_t kExecIOTCMD = 2780;

// The factory tool: its session with a bound WebSocket whose client end reads.
struct FactoryTool {
    SessionInfoPtr session;
    std::unique_ptr<testsupport::WebSocketPair> pair;
    std::shared_ptr<QueuedWebsocket> ws;

    FactoryTool() {
        session = testsupport::AddSession(kFactoryUser, kFactorySid);
        session->CallbackURL.clear();
        session->UserConfig = uauser::NewConfig(std::make_shared<UserAgentCallbacks>());
        EXPECT_TRUE(session->UserConfig->SetUserPass(kFactoryUser, "factory-pass").ok());
        session->UserConnCache = std::make_shared<uauser::ConnCache>(session->UserConfig);
        pair = std::make_unique<testsupport::WebSocketPair>();
        ws = QueuedWebsocket::Make(pair->TakeServerSocket(), {});
        pair->RunIo();
        session->SetWebsocketConn(ws);
    }
    ~FactoryTool() {
        for (const auto& ci : GetConnInfosBySessionID(kFactorySid)) (void)ci->Conn->Close();
        ws->Close();
        session->TakeWebsocketConn();
        ws.reset();
        SessionCache.Remove(kFactorySid);
    }

    // The n-th "FactoryNotify" notice (from 0), parsed; null when it did not come.
    rapidjson::Document notice(size_t n) {
        rapidjson::Document d;
        const bool came = waitUntil([&] { return notices().size() > n; }, 30s);
        if (!came) return d;
        const std::string text = notices()[n];
        d.Parse(text.data(), text.size());
        return d;
    }
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        for (const auto& m : pair->Messages()) {
            if (m.find(R"("method":"FactoryNotify")") != std::string::npos) out.push_back(m);
        }
        return out;
    }
};

class FactoryPasses : public ::testing::Test {
protected:
    void SetUp() override {
        SetSharedHandleClose(std::make_shared<HandleClose>());
        PrivateConf.Factory.Enable = true;
        PrivateConf.Factory.FlvDisable = true;
        PrivateConf.Factory.OnlyDids.clear();
        ResetFactoryPreviousList();
    }
    void TearDown() override {
        PrivateConf.Factory = FactoryConfig{};
        ResetFactoryPreviousList();
        FactoryLocalDevs().SetDevs({});
    }
};

// The dids of a notice's body, in order.
std::vector<std::string> bodyDids(const rapidjson::Value& notice) {
    std::vector<std::string> out;
    if (!notice.IsObject() || !notice["body"].IsArray()) return out;
    for (const auto& r : notice["body"].GetArray()) out.push_back(r["did"].GetString());
    return out;
}

bool hasListed(const std::vector<FactoryNotify>& list, const std::string& did) {
    return std::any_of(list.begin(), list.end(), [&](const FactoryNotify& n) { return n.Did == did; });
}

bool factoryConnected(const std::string& did) { return ConnectionCache.Get(ConnKey(kFactoryUser, did)).ok(); }

TEST_F(FactoryPasses, AnEmptyPassSendsTheBodyAsTheStringOfTwoBrackets) {
    testsupport::LogCapture logs;
    FactoryTool tool;
    Alldevicecb({});
    auto n = tool.notice(0);
    ASSERT_TRUE(n.IsObject());
    ASSERT_TRUE(n["body"].IsString());
    EXPECT_STREQ(n["body"].GetString(), "[]");
    EXPECT_STREQ(n["method"].GetString(), "FactoryNotify");
    // Nothing before and nothing now: the list did not change.
    EXPECT_TRUE(logs.Has("Alldevicecb, count: 0, notify, FactoryNotify error.", "warn"));
}

TEST_F(FactoryPasses, WithoutTheFactorySessionOnlyTheWarnLine) {
    testsupport::LogCapture logs;
    LanCamera cam("fac-nosession", uauser::testing::kNewKit);
    Alldevicecb({cam.dev});
    EXPECT_TRUE(logs.Has("Alldevicecb, user: PelloraFactoryTools, not create session.", "warn"));
    EXPECT_FALSE(factoryConnected("fac-nosession"));
    EXPECT_FALSE(logs.Has("Alldevicecb, count:"));
    EXPECT_TRUE(FactoryLocalDevs().Devs().empty());
}

TEST_F(FactoryPasses, CamerasAreConnectedAndReportedWithTheirSearchFields) {
    testsupport::LogCapture logs;
    FactoryTool tool;
    LanCamera a("fac-a", uauser::testing::kNewKit);
    LanCamera b("fac-b", uauser::testing::kNewKit);
    a.dev.Skill = R"({"ptz":1})";
    a.dev.SkillCmds = {{"70", {1, 2}}};
    LanCamera iot("fac-iot", uauser::testing::kNewKit);
    iot.dev.IotDevice = true;
    Alldevicecb({a.dev, iot.dev, b.dev});

    auto n = tool.notice(0);
    ASSERT_TRUE(n.IsObject());
    EXPECT_EQ(bodyDids(n), (std::vector<std::string>{"fac-a", "fac-b"}));
    const std::string first = testsupport::JsonText(n["body"][0]);
    EXPECT_EQ(first, std::string(R"({"did":"fac-a","flv":null,"skill":"{\"ptz\":1}","sdkver":")") +
                         uauser::testing::kNewKit +
                         R"(","skill_cmds":[{"class_code":"70","cmds":[1,2]}],"ipaddr":"127.0.0.1",)"
                         R"("romver":"","hwver":""})");
    EXPECT_TRUE(n["body"][1]["skill_cmds"].IsNull());
    EXPECT_TRUE(factoryConnected("fac-a"));
    EXPECT_TRUE(factoryConnected("fac-b"));
    EXPECT_FALSE(factoryConnected("fac-iot"));
    EXPECT_EQ(iot.cam->Peer().Live(), 0);
    EXPECT_TRUE(logs.Has("Alldevicecb, count: 2, notify, FactoryNotify OK.", "debug"));
    EXPECT_TRUE(logs.Has("debugfns, idx: 01, did: fac-a, ip:       127.0.0.1, ver: ", "debug"));
    EXPECT_EQ(FactoryLocalDevs().Devs().size(), 3u);

    // The same list again: sent, but reported as unchanged.
    Alldevicecb({a.dev, iot.dev, b.dev});
    auto again = tool.notice(1);
    EXPECT_EQ(bodyDids(again), (std::vector<std::string>{"fac-a", "fac-b"}));
    EXPECT_TRUE(logs.Has("Alldevicecb, count: 2, notify, FactoryNotify error.", "warn"));
    // Reused from the connection: no second dial.
    EXPECT_EQ(logs.Count("Alldevicecb, did: fac-a, lanip: 127.0.0.1, connection ok."), 1);
}

TEST_F(FactoryPasses, OnlyDidsLeavesOtherNewCamerasAlone) {
    FactoryTool tool;
    LanCamera a("A", uauser::testing::kNewKit);
    LanCamera b("B", uauser::testing::kNewKit);
    PrivateConf.Factory.OnlyDids = {"A"};
    Alldevicecb({a.dev, b.dev});
    EXPECT_EQ(bodyDids(tool.notice(0)), std::vector<std::string>{"A"});
    EXPECT_FALSE(factoryConnected("B"));
    EXPECT_EQ(b.cam->Peer().Live(), 0);
}

TEST_F(FactoryPasses, AnAlreadyOpenedCameraIsReportedOnlyWithAReportInItsConnection) {
    FactoryTool tool;
    PrivateConf.Factory.OnlyDids = {"A"};
    // "B" opened the way OpenDevice does: no report in its connection yet.
    testsupport::DialledCamera b(tool.session, "B", SharedHandleClose());
    uauser::DeviceInfo bdev;
    bdev.Did = "B";
    bdev.Ipaddr = "127.0.0.1";
    bdev.LisPort = b.Camera().Port();
    Alldevicecb({bdev});
    auto first = tool.notice(0);
    ASSERT_TRUE(first.IsObject());
    EXPECT_TRUE(first["body"].IsString());

    FactoryNotify kept;
    kept.Did = "B";
    kept.Ipaddr = "127.0.0.1";
    kept.RomVer = "kept-rom";
    auto attr = b.Link()->GetConn()->GetAttr();
    ASSERT_TRUE(attr.ok());
    const auto* info = std::any_cast<uauser::ConnInfoPtr>(&attr.value());
    ASSERT_TRUE(info && *info);
    (*info)->SetExt(kept);
    Alldevicecb({bdev});
    auto second = tool.notice(1);
    ASSERT_EQ(bodyDids(second), std::vector<std::string>{"B"});
    EXPECT_STREQ(second["body"][0]["romver"].GetString(), "kept-rom");
}

TEST_F(FactoryPasses, ACameraGoneFromTheSearchStaysWhileConnectedAndComesBackFresh) {
    testsupport::LogCapture logs;
    FactoryTool tool;
    // An older kit speaks under no handed-out key, so the camera takes the
    // second dial as it took the first.
    LanCamera a("fac-stay", uauser::testing::kOldKit);
    Alldevicecb({a.dev});
    EXPECT_EQ(bodyDids(tool.notice(0)), std::vector<std::string>{"fac-stay"});
    Alldevicecb({});
    EXPECT_EQ(bodyDids(tool.notice(1)), std::vector<std::string>{"fac-stay"});

    auto ci = ConnectionCache.Get(ConnKey(kFactoryUser, "fac-stay"));
    ASSERT_TRUE(ci.ok());
    (void)ci.value()->Conn->Close();
    ASSERT_TRUE(waitUntil([] { return !factoryConnected("fac-stay"); }, 30s));
    Alldevicecb({});
    auto gone = tool.notice(2);
    ASSERT_TRUE(gone.IsObject());
    EXPECT_TRUE(gone["body"].IsString());

    Alldevicecb({a.dev});
    EXPECT_EQ(bodyDids(tool.notice(3)), std::vector<std::string>{"fac-stay"});
    EXPECT_TRUE(factoryConnected("fac-stay"));
    EXPECT_EQ(logs.Count("Alldevicecb, did: fac-stay, lanip: 127.0.0.1, connection ok."), 2);
}

// The live-stream start runs after the pause and before the version lookup:
// the camera sends its class-70 command from inside it, and the start only
// returns once the agent holds that command.
TEST_F(FactoryPasses, VersionsComeFromTheClassSeventyCommandAndAFailedStartLeavesNoReport) {
    struct Case {
        const char* what;
        const char* texts;  // the class-70 command's list of texts
        bool startFails;
        bool reported;
        const char* romver;
        const char* hwver;
    };
    const Case cases[] = {
        {"three texts", R"(["ver","rom-1.2","hw-3"])", false, true, "rom-1.2", "hw-3"},
        {"two texts", R"(["ver","rom-1.2"])", false, true, "", ""},
        {"start refused", R"(["ver","rom-1.2","hw-3"])", true, false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::LogCapture logs;
        ResetFactoryPreviousList();
        PrivateConf.Factory.FlvDisable = false;
        FactoryTool tool;
        LanCamera cam("fac-ver", uauser::testing::kNewKit);
        std::vector<int32_t> qosSeen;
        SetFactoryFlvStart([&](const SessionInfoPtr& si, const std::string& did, int32_t qos) -> Result<std::string> {
            qosSeen.push_back(qos);
            EXPECT_EQ(si->Username, kFactoryUser);
            auto [link, ok] = GetRavlink(kFactoryUser, did);
            if (!ok || !link) return Error("no connection");
            auto sent = cam.cam->Request(kExecIOTCMD, std::string(R"({"iot_cmds":{"t":5,"cmds":[{"cid":70,"pstr":)") +
                                                          c.texts + "}]}}");
            EXPECT_TRUE(sent.ok());
            EXPECT_TRUE(waitUntil([&] { return link->GoGetLastCmd70().ok(); }, 30s));
            if (c.startFails) return Error("did: fac-ver, code: 7, devicePlay err: refused");
            return std::string(R"({"code":0,"flv_link":"http://127.0.0.1:1/live/x.flv"})");
        });
        Alldevicecb({cam.dev});
        auto n = tool.notice(0);
        SetFactoryFlvStart(nullptr);
        ASSERT_TRUE(n.IsObject());
        EXPECT_EQ(qosSeen, std::vector<int32_t>{0});
        EXPECT_TRUE(factoryConnected("fac-ver"));
        if (!c.reported) {
            EXPECT_TRUE(n["body"].IsString());
            EXPECT_TRUE(logs.Has("Alldevicecb, GetFlv(), did: fac-ver, did: fac-ver, code: 7, devicePlay err: refused.",
                                 "error"));
            continue;
        }
        ASSERT_EQ(bodyDids(n), std::vector<std::string>{"fac-ver"});
        const auto& r = n["body"][0];
        EXPECT_STREQ(r["romver"].GetString(), c.romver);
        EXPECT_STREQ(r["hwver"].GetString(), c.hwver);
        EXPECT_EQ(testsupport::JsonText(r["flv"]), R"({"code":0,"flv_link":"http://127.0.0.1:1/live/x.flv"})");
        EXPECT_TRUE(logs.Has("Alldevicecb, did: fac-ver(factory-sid), lanip: 127.0.0.1, GetFlv ok.", "debug"));
    }
}

// Passes on their own task while the test closes connections under them:
// every pass still sends one well-formed notice without repeats, and the
// tables end consistent.
TEST_F(FactoryPasses, PassesWithCamerasComingAndGoingWhileConnectionsClose) {
    FactoryTool tool;
    LanCamera a("fac-run-a", uauser::testing::kOldKit);
    LanCamera b("fac-run-b", uauser::testing::kOldKit);
    constexpr size_t kPasses = 20;
    std::atomic<bool> done{false};
    std::thread search([&] {
        for (size_t i = 0; i < kPasses; ++i) {
            std::vector<uauser::DeviceInfo> devs;
            if (i % 3 != 2) devs.push_back(a.dev);
            if (i % 2 == 0) devs.push_back(b.dev);
            Alldevicecb(devs);
        }
        done = true;
    });
    const size_t closes = testsupport::CloseEachConnectionUntilDone(kFactoryUser, "fac-run-b", done, 30s);
    search.join();
    ASSERT_TRUE(waitUntil([&] { return tool.notices().size() == kPasses; }, 30s));
    EXPECT_GT(closes, 0u);
    for (size_t i = 0; i < kPasses; ++i) {
        auto n = tool.notice(i);
        ASSERT_TRUE(n.IsObject()) << i;
        auto dids = bodyDids(n);
        std::sort(dids.begin(), dids.end());
        EXPECT_TRUE(std::adjacent_find(dids.begin(), dids.end()) == dids.end()) << i;
        for (const auto& d : dids) EXPECT_TRUE(d == "fac-run-a" || d == "fac-run-b") << d;
    }
    // The last pass found "a" and it was never closed.
    EXPECT_TRUE(factoryConnected("fac-run-a"));
    EXPECT_TRUE(hasListed(FactoryPreviousList(), "fac-run-a"));
}

TEST(FactoryNewDevices, OneDebugLinePerCamera) {
    testsupport::LogCapture logs;
    uauser::DeviceInfo a;
    a.Did = "n-1";
    a.Ipaddr = "127.0.0.1";
    a.LisPort = 4321;
    a.Lsign = "sg";
    uauser::DeviceInfo b = a;
    b.Did = "n-2";
    b.IotDevice = true;
    Newdevicecb({a, b});
    EXPECT_TRUE(logs.Has("Newdevicecb, did: n-1, lanip: 127.0.0.1, port: 4321, sign: sg, iot: false.", "debug"));
    EXPECT_TRUE(logs.Has("Newdevicecb, did: n-2, lanip: 127.0.0.1, port: 4321, sign: sg, iot: true.", "debug"));
}

}  // namespace
}  // namespace pellwin::global
