// CreateSession's account check against the fake cloud account service
// over HTTPS with the fake's CA, and the whole command over qerpc.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "common/global/conf.h"
#include "controller/apicontroller.h"
#include "common/global/global.h"
#include "controller/authuser.h"
#include "controller/sessionsteps.h"
#include "fake_cloud.h"
#include "model/sessiontasks.h"
#include "support/api_qerpc_fixture.h"
#include "support/free_port.h"
#include "support/log_capture.h"

namespace pellwin::controller {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPassword = "Pa55-never-logged";
constexpr const char* kSeckey = "seckey-never-logged";

CreateSession::Req Login(const std::string& user = "u-1", const std::string& pass = kPassword) {
    CreateSession::Req req;
    req.set_country_code("CN");
    req.set_user(user);
    req.set_pass(pass);
    req.set_client_id("cid");
    req.set_client_seckey(kSeckey);
    req.set_glbs("127.0.0.1");
    req.set_iotgw("127.0.0.1");
    return req;
}

void ClearTables() {
    model::SessionTasks().JoinAll();
    std::vector<std::string> keys;
    (void)global::SessionCache.IterCb([&](const std::string& k, const global::SessionInfoPtr&) { keys.push_back(k); });
    for (const auto& k : keys) global::SessionCache.Remove(k);
}

struct AccountCheck : useragent::ApiTcpServer {
    fake_cloud::FakeCloud cloud{fake_cloud::FakeCloud::Config{}};
    global::PrivateConfig saved;
    testsupport::LogCapture logs;

    void SetUp() override {
        saved = global::PrivateConf;
        ASSERT_TRUE(cloud.start());
        cloud.addAccount("13800000000", kPassword, "u-1");
        global::PrivateConf.ApiAddr = cloud.baseUrl();
        global::PrivateConf.CaFile = cloud.caFile();
        global::PrivateConf.Factory.Enable = false;
        // Nothing answers the directory or the gateway: no search leaves
        // the machine.
        global::PrivateConf.GlbsPorts = {testsupport::FreePort(SOCK_DGRAM)};
        global::PrivateConf.UpnpIgdUrl = "http://127.0.0.1:" + std::to_string(testsupport::FreePort()) + "/igd.xml";
        RegisterControllers(*clientSvc);
        RegisterControllers(*svc);
        ApiTcpServer::SetUp();
    }
    void TearDown() override {
        ApiTcpServer::TearDown();
        ClearTables();
        cloud.stop();
        global::PrivateConf = saved;
    }
    void ExpectNoSecretLogged() {
        for (const auto& line : logs.RawLines()) {
            EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
            EXPECT_EQ(line.find(kSeckey), std::string::npos) << line;
        }
    }
};

TEST_F(AccountCheck, OnlyAnExplicitZeroCodeWithA2xxPasses) {
    struct Case {
        const char* what;
        std::function<void()> script;
        std::string pass;
        uint64_t code;
    } cases[] = {
        {"known account", [] {}, kPassword, 0},
        {"wrong password", [] {}, "other", 201},
        {"code 201",
         [&] {
             fake_cloud::RouteScript s;
             s.result = 201;
             cloud.scriptOnce("authuser", s);
         },
         kPassword, 201},
        {"an HTML page",
         [&] {
             fake_cloud::RouteScript s;
             s.mode = fake_cloud::ReplyMode::NonJson;
             s.raw = "<html><body>maintenance</body></html>";
             cloud.scriptOnce("authuser", s);
         },
         kPassword, 201},
        {"an empty object",
         [&] {
             fake_cloud::RouteScript s;
             s.body = "{}";
             cloud.scriptOnce("authuser", s);
         },
         kPassword, 201},
        {"code 0 with status 500",
         [&] {
             fake_cloud::RouteScript s;
             s.mode = fake_cloud::ReplyMode::HttpStatus;
             s.httpStatus = 500;
             s.result = 0;
             cloud.scriptOnce("authuser", s);
         },
         kPassword, 201},
        {"a refused connection",
         [&] { global::PrivateConf.ApiAddr = "https://127.0.0.1:" + std::to_string(testsupport::FreePort()); },
         kPassword, 201},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        global::PrivateConf.ApiAddr = cloud.baseUrl();
        c.script();
        auto [code, err] = LoginPreCall(qorvtx::Context::Background(), Login("u-1", c.pass));
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(err.has_value(), c.code != 0);
        if (err) {
            EXPECT_EQ(err->text(), "user: u-1, pass: ***, not match");
        }
    }
    EXPECT_GE(logs.Count("httpCallAuthuser, user: u-1", "error"), 6);
    for (const auto& l : logs.Matching("httpCallAuthuser", "error")) EXPECT_EQ(l.msg.rfind("httpCallAuthuser, ", 0), 0u);
    ExpectNoSecretLogged();
}

TEST_F(AccountCheck, RequestKeysInOrderWithItsThreeHeaders) {
    auto [code, err] = LoginPreCall(qorvtx::Context::Background(), Login());
    EXPECT_EQ(code, 0u) << (err ? err->text() : "");
    auto recs = cloud.requests("authuser");
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].method, "POST");
    EXPECT_EQ(recs[0].target, "/v3/authuser/authuser");
    EXPECT_EQ(recs[0].body, AuthUserBody(Login()));
    EXPECT_EQ(recs[0].body.find(R"({"country_code":"CN","user_id":0,"mobile":"","email":"",)"), 0u);
    EXPECT_EQ(recs[0].headers["content-type"], "application/json");
    EXPECT_EQ(recs[0].headers["user-agent"], "QORVIOTCallback");
    EXPECT_EQ(recs[0].headers["contentencoding"], "UTF-8");
}

TEST_F(AccountCheck, FactoryModeAsksNobody) {
    global::PrivateConf.Factory.Enable = true;
    auto [code, err] = LoginPreCall(qorvtx::Context::Background(), Login("u-unknown", "x"));
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(err.has_value());
    EXPECT_TRUE(cloud.requests("authuser").empty());
    global::PrivateConf.Factory.Enable = false;
    auto [glbsCode, glbsErr] = [&] {
        auto req = Login();
        req.clear_glbs();
        return LoginPreCall(qorvtx::Context::Background(), req);
    }();
    EXPECT_EQ(glbsCode, 104u);
    EXPECT_TRUE(cloud.requests("authuser").empty()) << "an empty glbs is refused before the account check";
}

TEST_F(AccountCheck, CreateSessionOverQerpcOpensASession) {
    auto client = Client();
    ASSERT_NE(client, nullptr);
    // Creation asks a directory that never answers before it replies.
    std::dynamic_pointer_cast<qerpc::TCPCliConn>(client)->SyncWriteTimeoutMs.store(60000);
    auto ext = std::make_shared<cmdext::QERpcExt>();
    ext->set_traceid("trace-create-1");
    auto r = client->InvokeWithCmdExt(pellwin::Context::Background(), CreateSession::kCmdID, Login(), ext);
    ASSERT_TRUE(r.ok()) << r.error().text();
    ASSERT_NE(r.value().Packet, nullptr);
    EXPECT_EQ(r.value().Packet->Code, 0u);
    auto resp = std::dynamic_pointer_cast<CreateSession::Resp>(r.value().Message);
    ASSERT_NE(resp, nullptr);
    EXPECT_EQ(resp->session_id().size(), 36u) << resp->session_id();
    EXPECT_TRUE(global::SessionCache.Get(resp->session_id()).ok());
    ASSERT_TRUE(logs.WaitFor("CreateSession info", 30s, 1, "debug"));
    std::string info;
    for (const auto& l : logs.RawLines())
        if (l.find("CreateSession info") != std::string::npos) info = l;
    EXPECT_NE(info.find("trace-create-1"), std::string::npos) << info;
    EXPECT_NE(info.find(resp->session_id()), std::string::npos) << info;
    EXPECT_EQ(info.find("pass"), std::string::npos) << info;
    EXPECT_EQ(info.find("client_seckey"), std::string::npos) << info;

    auto refused = Login("u-1", "wrong");
    r = client->InvokeWithCmdExt(pellwin::Context::Background(), CreateSession::kCmdID, refused, ext);
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(r.value().Packet->Code, 201u);
    EXPECT_TRUE(r.value().Packet->Payload.empty());
    EXPECT_TRUE(logs.WaitFor(", t.PreCall, code: 201, err: user: u-1, pass: ***, not match.", 30s, 1, "warn"));
    EXPECT_TRUE(logs.WaitFor(", CreateSession, DestructHandle, useMs: ", 30s, 2, "info"));
    (void)client->Close();
    ExpectNoSecretLogged();
}

}  // namespace
}  // namespace pellwin::controller
