#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/text_format.h>

#include <memory>
#include <string>

#include "common/global/conf.h"
#include "common/global/valuectx.h"
#include "controller/apicontroller.h"
#include "controller/precall.h"
#include "support/session_tables.h"

namespace pellwin::controller {
namespace {

std::unique_ptr<google::protobuf::Message> Request(const std::string& cmd, const std::string& text) {
    const auto* desc = google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(cmd + ".Req");
    EXPECT_NE(desc, nullptr) << cmd;
    if (!desc) return nullptr;
    std::unique_ptr<google::protobuf::Message> m(
        google::protobuf::MessageFactory::generated_factory()->GetPrototype(desc)->New());
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, m.get())) << cmd << ": " << text;
    return m;
}

// A known session "s-known" of user "pre-user" with a connection to "cam-1".
struct PreCallTable : ::testing::Test {
    global::SessionInfoPtr session;
    void SetUp() override {
        session = testsupport::AddSession("pre-user", "s-known");
        testsupport::AddConn(session, "cam-1");
    }
    void TearDown() override {
        global::ConnectionCache.Remove(global::ConnKey("pre-user", "cam-1"));
        global::SessionCache.Remove("s-known");
    }
};

TEST_F(PreCallTable, EachVariantInItsOrder) {
    struct Case {
        const char* cmd;
        const char* req;
        uint64_t code;
        const char* err;  // "" passes
        bool token;       // the session is bound on success
    } cases[] = {
        {"ConnVideoPlay", R"(did: "cam-1")", 104, "SessionId, Did 不能为空", false},
        {"ConnVideoPlay", R"(session_id: "s-gone" did: "cam-1")", 120, "SessionId: s-gone, 不存在", false},
        {"ConnVideoPlay", R"(session_id: "s-known" did: "cam-9")", 15100, "did: cam-9, 连接未建立", false},
        {"ConnVideoPlay", R"(session_id: "s-known" did: "cam-1")", 0, "", true},
        {"OpenDevice", R"(session_id: "s-known" did: "cam-9")", 0, "", true},
        {"GetAVQueue", R"()", 104, "SessionId 不能为空", false},
        {"GetAVQueue", R"(session_id: "s-known")", 0, "", true},
        {"AVQueueClear", R"()", 104, "SessionId, Did 不能为空", false},
        {"ClearDeviceAll", R"(session_id: "s-known")", 0, "", false},
        {"ClearDeviceAll", R"()", 104, "SessionId 不能为空", false},
        {"ConnBleWifiGet", R"(session_id: "s-known")", 104, "SessionId, Ssid 不能为空", false},
        {"ConnBleWifiPut", R"(session_id: "s-gone")", 104, "BleData 不能为空", false},
        {"ConnGetFlv", R"(session_id: "s-known" did: "cam-9" record_sec: 300)", 0, "", true},
        {"ConnGetFlv", R"(session_id: "s-gone" did: "cam-9" record_sec: 301)", 104, "RecordSec(301) > 300", false},
        {"ConnGetFlv", R"(session_id: "s-known" did: "cam-9" record_sec: -5)", 0, "", true},
        {"WriteAVData", R"(session_id: "s-gone")", 120, "SessionId: s-gone, 不存在", false},
        {"WriteAVData", R"(session_id: "s-known")", 104, "Av 不能为空", false},
        {"WriteAVData", R"(session_id: "s-known" av { did: "cam-9" })", 15100, "did: cam-9, 连接未建立", false},
        {"WriteAVData", R"(session_id: "s-known" av { did: "cam-1" })", 0, "", true},
        {"SetLog", R"()", 0, "", false},
        {"UADiscovery", R"()", 0, "", false},
        {"PlayCloudByAlert", R"(session_id: "s-known" did: "cam-1")", 104, "req.Oss 不能为空", false},
        {"PlayCloudByAlert",
         R"(session_id: "s-known" did: "cam-1" oss { endpoint: "e" access_keyid: "id" access_keysecret: "TOPSECRET" } alert { cs_state: 1 })",
         104, "", false},
        {"PlayCloudByAlert",
         R"(session_id: "s-known" did: "cam-1" oss { endpoint: "e" access_keyid: "id" access_keysecret: "x" bucket: "b" })",
         104, "req.Alert 不能为空", false},
        {"PlayCloudByAlert",
         R"(session_id: "s-known" did: "cam-1" oss { endpoint: "e" access_keyid: "id" access_keysecret: "x" bucket: "b" } alert { cs_state: 12 } action: 0)",
         0, "", true},
        {"PlayCloudByAlert",
         R"(session_id: "s-known" did: "cam-1" oss { endpoint: "e" access_keyid: "id" access_keysecret: "x" bucket: "b" } alert { cs_state: 12 } action: 1)",
         104, "req.Alert.CsState: 12 不为[1], req.Action: 1, 云存状态不正确", false},
        {"PlayCloudByAlert",
         R"(session_id: "s-known" did: "cam-1" oss { endpoint: "e" access_keyid: "id" access_keysecret: "x" bucket: "b" } alert { cs_state: 0 } action: 0)",
         104, "req.Alert.CsState: 0 不为[1,12], req.Action: 0, 云存状态不正确", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cmd) + " " + c.req);
        const auto* row = FindCommandRow(c.cmd);
        ASSERT_NE(row, nullptr);
        auto req = Request(c.cmd, c.req);
        ASSERT_NE(req, nullptr);
        auto ctx = QerpcRequestContext(nullptr);
        auto [code, err] = PreCall(row->pre, ctx, *req);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(err.has_value(), c.code != 0);
        if (err && *c.err) EXPECT_EQ(err->text(), c.err);
        EXPECT_EQ(global::GetToken(ctx) == session, c.token);
    }
}

TEST_F(PreCallTable, StorageTextShowsNoSecret) {
    auto req = Request("PlayCloudByAlert",
                       R"(session_id: "s-known" did: "cam-1" oss { endpoint: "e" access_keyid: "id" access_keysecret: "TOPSECRET" security_token: "TOK" dec_key: "DEC" })");
    auto [code, err] = PreCall(PreKind::Alert, QerpcRequestContext(nullptr), *req);
    EXPECT_EQ(code, 104u);
    ASSERT_TRUE(err.has_value());
    EXPECT_NE(err->text().find("ossConfig: ["), std::string::npos);
    EXPECT_NE(err->text().find("部分字段为空"), std::string::npos);
    for (const char* secret : {"TOPSECRET", "TOK", "DEC"}) EXPECT_EQ(err->text().find(secret), std::string::npos);
}

TEST(LoginPreCall, FieldsThenFactoryMode) {
    struct Case {
        const char* req;
        uint64_t code;
        const char* err;
    } cases[] = {
        {R"(user: "u" pass: "p" glbs: "g" iotgw: "i")", 104, "CountryCode, User, Pass, 不能为空"},
        {R"(country_code: "CN" user: "u" pass: "p" iotgw: "i")", 104, "glbs, iotgw, 不能为空"},
        {R"(country_code: "CN" user: "u" pass: "p" glbs: "g" iotgw: "i")", 0, ""},
    };
    global::PrivateConf.Factory.Enable = true;
    for (const auto& c : cases) {
        auto req = Request("CreateSession", c.req);
        auto [code, err] = PreCall(PreKind::Login, qorvtx::Context::Background(), *req);
        EXPECT_EQ(code, c.code) << c.req;
        if (err) EXPECT_EQ(err->text(), c.err);
    }
    global::PrivateConf.Factory.Enable = false;
}

}  // namespace
}  // namespace pellwin::controller
