// CreateSession, DestroyedSession and DetectNetwork end to end: the account
// check against the account fake, the session table, the request id in the
// log and the secrets kept out of it.
#include <rapidjson/document.h>

#include <chrono>
#include <regex>

#include "common/global/global.h"
#include "httpc_fixture.h"
#include "support/free_port.h"

namespace pellwin::httpc_test {
namespace {

using namespace std::chrono_literals;

std::string sessionIdOf(const Envelope& e) {
    rapidjson::Document d;
    d.Parse(e.body.data(), e.body.size());
    if (d.HasParseError() || !d.IsObject() || !d.HasMember("session_id") || !d["session_id"].IsString()) return {};
    return d["session_id"].GetString();
}

void expectNoSecret(const LogCapture& logs, std::initializer_list<std::string> secrets) {
    for (const auto& raw : logs.RawLines())
        for (const auto& s : secrets) EXPECT_EQ(raw.find(s), std::string::npos) << raw;
}

TEST_F(AgentTest, CreateSessionAsksTheAccountServiceAndOpensASession) {
    Client c(agent());
    const Envelope e = c.Command("CreateSession", AgentUnderTest::LoginBody());
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.result, 0u) << e.errorMsg;
    EXPECT_EQ(e.errorMsg, "");
    EXPECT_EQ(e.reqid, "");
    const std::string sid = sessionIdOf(e);
    EXPECT_EQ(sid.size(), 36u) << e.body;
    EXPECT_EQ(e.body, R"({"session_id":")" + sid + R"(","expired_time":0})");
    EXPECT_TRUE(global::SessionCache.Get(sid).ok());

    auto asked = agent().Cloud().requests("authuser");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].method, "POST");
    EXPECT_EQ(asked[0].target, "/v3/authuser/authuser");
    EXPECT_EQ(asked[0].body, std::string(R"({"country_code":"CN","user_id":0,"mobile":"","email":"","password":")") +
                                 AgentUnderTest::kPassword + R"(","client_id":"","uid":")" + AgentUnderTest::kUser +
                                 R"("})");
    EXPECT_EQ(asked[0].headers["content-type"], "application/json");
    EXPECT_EQ(asked[0].headers["user-agent"], "QORVIOTCallback");
    EXPECT_EQ(asked[0].headers["contentencoding"], "UTF-8");

    ASSERT_TRUE(c.Marker(logs));
    auto closing = linesOf("CreateSession");
    ASSERT_EQ(closing.size(), 1u);
    EXPECT_EQ(closing[0].level, "info");
    EXPECT_EQ(closing[0].Keys(), (std::vector<std::string>{"req_id", "code", "method", "call_ms", "ip"}));
    const std::string reqId = closing[0].Field("req_id");
    EXPECT_TRUE(std::regex_match(reqId, std::regex("[0-9a-f]{32}"))) << reqId;
    auto info = logs.Records("CreateSession info", "debug");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].Field("req_id"), reqId) << "one generated id in every line";
    EXPECT_NE(info[0].Field("resp").find(sid), std::string::npos);
    for (const auto& l : logs.Lines()) {
        if (l.msg.rfind("CS req_id: ", 0) == 0) {
            EXPECT_EQ(l.msg.rfind("CS req_id: " + reqId + ",", 0), 0u) << l.msg;
        }
    }
    expectNoSecret(logs, {AgentUnderTest::kPassword, AgentUnderTest::kSeckey});
}

TEST_F(AgentTest, TheRequestIdHeaderNamesEveryLineButNotTheEnvelope) {
    Client c(agent());
    const Envelope e = c.Command("CreateSession", AgentUnderTest::LoginBody(), {{"REQ_ID", "abc"}});
    EXPECT_EQ(e.result, 0u) << e.errorMsg;
    EXPECT_EQ(e.reqid, "");
    ASSERT_TRUE(c.Marker(logs));
    auto closing = linesOf("CreateSession");
    ASSERT_EQ(closing.size(), 1u);
    EXPECT_EQ(closing[0].Field("req_id"), "abc");
    auto info = logs.Records("CreateSession info", "debug");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].Field("req_id"), "abc");
    int modelLines = 0;
    for (const auto& l : logs.Lines())
        if (l.msg.rfind("CS req_id: ", 0) == 0) {
            ++modelLines;
            EXPECT_EQ(l.msg.rfind("CS req_id: abc,", 0), 0u) << l.msg;
        }
    EXPECT_GT(modelLines, 0);

    // The decode line of a refused body carries it too, and only the length
    // of a body that holds secrets.
    const std::string bad = R"({"user":"u","pass":")" + std::string(AgentUnderTest::kPassword) + R"(","glbs":1})";
    EXPECT_EQ(c.Command("CreateSession", bad, {{"Req_Id", "abc"}}).result, 32u);
    ASSERT_TRUE(c.Marker(logs));
    auto decode = logs.Records("http, json.Unmarshal", "error");
    ASSERT_EQ(decode.size(), 1u);
    EXPECT_EQ(decode[0].Keys(), (std::vector<std::string>{"req_id", "req", "ip"}));
    EXPECT_EQ(decode[0].Field("req_id"), "abc");
    EXPECT_EQ(decode[0].Field("req"), std::to_string(bad.size()));
    expectNoSecret(logs, {AgentUnderTest::kPassword, AgentUnderTest::kSeckey});
}

TEST_F(AgentTest, EveryFailedAccountCheckAnswers201) {
    using fake_cloud::ReplyMode;
    using fake_cloud::RouteScript;
    auto script = [](ReplyMode mode, std::optional<int> result, std::optional<std::string> body, int status = 500,
                     int delayMs = 0) {
        RouteScript s;
        s.mode = mode;
        s.result = result;
        s.body = std::move(body);
        s.httpStatus = status;
        s.delayMs = delayMs;
        s.raw = "<html>busy</html>";
        return s;
    };
    struct Case {
        const char* what;
        std::optional<RouteScript> s;
        std::string pass;
    } cases[] = {
        {"a wrong password", std::nullopt, "not-the-password"},
        {"code 1", script(ReplyMode::Envelope, 1, std::nullopt), AgentUnderTest::kPassword},
        {"an empty object", script(ReplyMode::Envelope, std::nullopt, std::string("{}")), AgentUnderTest::kPassword},
        {"an HTML page", script(ReplyMode::NonJson, std::nullopt, std::nullopt), AgentUnderTest::kPassword},
        {"status 500 with code 0", script(ReplyMode::HttpStatus, 0, std::nullopt), AgentUnderTest::kPassword},
    };
    Client c(agent());
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        agent().Cloud().clearScripts();
        if (k.s) agent().Cloud().scriptOnce("authuser", *k.s);
        const Envelope e = c.Command("CreateSession", AgentUnderTest::LoginBody(AgentUnderTest::kUser, k.pass));
        EXPECT_EQ(e.result, 201u);
        EXPECT_EQ(e.errorMsg, std::string("user: ") + AgentUnderTest::kUser + ", pass: ***, not match");
        EXPECT_EQ(e.body, R"("")");
    }
    agent().Cloud().clearScripts();
    EXPECT_EQ(global::SessionCache.Len(), 0);
    ASSERT_TRUE(c.Marker(logs));
    for (const auto& r : linesOf("CreateSession")) {
        EXPECT_EQ(r.level, "error");
        EXPECT_EQ(r.msg, std::string("http, step: ctrlHandle.PreCall, user: ") + AgentUnderTest::kUser +
                             ", pass: ***, not match.");
        EXPECT_EQ(r.Keys(), (std::vector<std::string>{"req_id", "code", "method", "call_ms", "req", "ip"}));
    }
    EXPECT_EQ(linesOf("CreateSession").size(), std::size(cases));
    expectNoSecret(logs, {AgentUnderTest::kPassword, "not-the-password", AgentUnderTest::kSeckey});
}

// Peers that cannot be trusted or reached: each a fresh agent pointed at
// them, the account fake being the same kind of server.
TEST(AccountPeers, UnreachableUntrustedOrSlowAnswers201InTime) {
    testsupport::AgentOptions refused, untrusted, slow;
    refused.apiAddr = "https://127.0.0.1:" + std::to_string(testsupport::FreePort());
    untrusted.trustCloudCa = false;
    struct Case {
        const char* what;
        testsupport::AgentOptions options;
        bool delay;
        std::chrono::seconds bound;
    } cases[] = {
        {"a refused connection", refused, false, 3s},
        {"an untrusted certificate", untrusted, false, 3s},
        {"a 9 s delay", slow, true, 12s},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        AgentUnderTest agent(k.options);
        ASSERT_TRUE(agent.Started()) << agent.StartError();
        if (k.delay) {
            fake_cloud::RouteScript s;
            s.delayMs = 9000;
            agent.Cloud().scriptOnce("authuser", s);
        }
        const auto start = std::chrono::steady_clock::now();
        const Envelope e = agent.Command("CreateSession", AgentUnderTest::LoginBody());
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(e.result, 201u);
        EXPECT_EQ(e.errorMsg, std::string("user: ") + AgentUnderTest::kUser + ", pass: ***, not match");
        // The account check gives up after 8 s; the bound is a hang guard.
        EXPECT_LT(took, k.bound);
    }
}

TEST(AccountPeers, FactoryModeAsksNobody) {
    testsupport::AgentOptions o;
    o.factory = true;
    AgentUnderTest agent(o);
    ASSERT_TRUE(agent.Started()) << agent.StartError();
    const Envelope e = agent.Command("CreateSession", AgentUnderTest::LoginBody("anyone", "anything"));
    EXPECT_EQ(e.result, 0u) << e.errorMsg;
    EXPECT_EQ(sessionIdOf(e).size(), 36u);
    EXPECT_TRUE(agent.Cloud().requests("authuser").empty());
}

TEST_F(AgentTest, EmptyFieldsAreRefusedInOrderWithoutAsking) {
    Client c(agent());
    struct Case {
        std::string body;
        std::string errorMsg;
    } cases[] = {
        {R"({})", "CountryCode, User, Pass, 不能为空"},
        {R"({"country_code":"CN","user":"u","glbs":"","iotgw":""})", "CountryCode, User, Pass, 不能为空"},
        {R"({"country_code":"CN","user":"u","pass":"p","iotgw":"127.0.0.1"})", "glbs, iotgw, 不能为空"},
        {AgentUnderTest::LoginBody(AgentUnderTest::kUser, AgentUnderTest::kPassword, ""), "glbs, iotgw, 不能为空"},
        {AgentUnderTest::LoginBody(AgentUnderTest::kUser, AgentUnderTest::kPassword, "127.0.0.1", ""),
         "glbs, iotgw, 不能为空"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.body);
        const Envelope e = c.Command("CreateSession", k.body);
        EXPECT_EQ(e.result, 104u);
        EXPECT_EQ(e.errorMsg, k.errorMsg);
    }
    EXPECT_TRUE(agent().Cloud().requests("authuser").empty());
}

TEST_F(AgentTest, AMegabyteSessionIdComesBackAndIsLoggedAsAPrefix) {
    Client c(agent());
    const std::string huge(1 << 20, 'z');
    const Envelope e = c.Command("DestroyedSession", R"({"session_id":")" + huge + R"("})");
    EXPECT_EQ(e.result, 120u);
    EXPECT_EQ(e.errorMsg, "SessionId: " + std::string(64, 'z') + "...(1048576 bytes), 不存在");
    ASSERT_TRUE(c.Marker(logs));
    EXPECT_FALSE(linesOf("DestroyedSession").empty());
    for (const auto& line : logs.RawLines()) EXPECT_LT(line.size(), 8192u) << line.substr(0, 200);
}

TEST_F(AgentTest, ASessionLivesUntilReplacedOrDestroyed) {
    Client c(agent());
    const std::string first = agent().CreateSession();
    const std::string second = agent().CreateSession();
    ASSERT_EQ(first.size(), 36u);
    ASSERT_EQ(second.size(), 36u);
    EXPECT_NE(first, second);

    Envelope e = c.Command("DestroyedSession", R"({"session_id":")" + first + R"("})");
    EXPECT_EQ(e.result, 120u);
    EXPECT_EQ(e.errorMsg, "SessionId: " + first + ", 不存在");
    e = c.Command("DestroyedSession", R"({"session_id":")" + second + R"("})");
    EXPECT_EQ(e.result, 0u);
    EXPECT_EQ(e.errorMsg, "");
    EXPECT_EQ(e.body, "{}");
    EXPECT_FALSE(global::SessionCache.Get(second).ok());
    e = c.Command("DestroyedSession", R"({"session_id":")" + second + R"("})");
    EXPECT_EQ(e.result, 120u);
    e = c.Command("DestroyedSession", "{}");
    EXPECT_EQ(e.result, 104u);
    EXPECT_EQ(e.errorMsg, "SessionId, Did 不能为空");

    ASSERT_TRUE(c.Marker(logs));
    // The connections are closed only after the one accepted request.
    EXPECT_EQ(logs.Count("DestroyedSession, remove sid: ", "warn"), 1);
    EXPECT_TRUE(logs.Has("DestroyedSession, remove sid: " + second + ", ok, close conn: 0, starting...", "warn"));
    auto closing = linesOf("DestroyedSession");
    ASSERT_EQ(closing.size(), 4u);
    EXPECT_EQ(closing[1].level, "info");
    EXPECT_EQ(closing[0].msg, "http, step: ctrlHandle.PreCall, SessionId: " + first + ", 不存在.");
}

TEST_F(AgentTest, DetectNetworkAnswersAnyDecodableBody) {
    Client c(agent());
    for (const char* body : {"{}", R"({"session_id":"nosuch"})", "null"}) {
        const Envelope e = c.Command("DetectNetwork", body);
        EXPECT_EQ(e.result, 0u) << body;
        EXPECT_EQ(e.body, R"({"code":0})") << body;
    }
    EXPECT_EQ(c.Command("DetectNetwork", "").result, 32u);
    ASSERT_TRUE(c.Marker(logs));
    for (const auto& r : linesOf("DetectNetwork")) {
        EXPECT_EQ(r.level, "info");
        EXPECT_EQ(r.Keys(), (std::vector<std::string>{"code", "method", "call_ms", "ip"}));
    }
}

// Playback by alert: the answer waits for the after-step, which fills "did"
// for an action up to 10 (signed) and nothing above; a served request writes
// no closing line of its own, a refused one does. The storage cannot be
// reached here, so no image address comes back.
TEST_F(AgentTest, PlayCloudByAlertFillsItsAnswerByActionAndLogsOnlyARefusal) {
    const std::string sid = agent().CreateSession();
    ASSERT_FALSE(sid.empty());
    Client c(agent());
    auto body = [&](int action) {
        return R"({"session_id":")" + sid +
               R"(","did":"cam-h","oss":{"endpoint":"http://127.0.0.1:1","access_keyid":"k",)"
               R"("access_keysecret":"s","bucket":"b"},"alert":{"cs_state":1},"action":)" +
               std::to_string(action) + "}";
    };
    const struct {
        int action;
        const char* answer;
    } rows[] = {{11, R"({"did":"","imgurl":""})"}, {-1, R"({"did":"cam-h","imgurl":""})"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.action);
        const Envelope e = c.Command("PlayCloudByAlert", body(row.action));
        EXPECT_EQ(e.result, 0u) << e.errorMsg;
        EXPECT_EQ(e.body, row.answer);
    }
    EXPECT_EQ(c.Command("PlayCloudByAlert", R"({"session_id":")" + sid + R"("})").result, 104u);
    ASSERT_TRUE(c.Marker(logs));
    const auto closing = linesOf("PlayCloudByAlert");
    ASSERT_EQ(closing.size(), 1u);
    EXPECT_EQ(closing[0].level, "error");
    EXPECT_EQ(logs.Count("playCloudByAlert starting..."), 1) << "action 11 runs nothing";
    EXPECT_EQ(logs.Count("not support req.Action: -1."), 1);
}

// The playback-by-alert pre-check at the HTTP face, field by field in its
// order; the session is looked up only after the fields passed.
TEST_F(AgentTest, PlayCloudByAlertPreCheckTexts) {
    const std::string sid = agent().CreateSession();
    ASSERT_FALSE(sid.empty());
    Client c(agent());
    const std::string oss =
        R"("oss":{"endpoint":"http://127.0.0.1:1","access_keyid":"k","access_keysecret":"sec-1","bucket":"b"})";
    auto body = [&](const std::string& session, const std::string& rest) {
        return R"({"session_id":")" + session + R"(","did":"cam-p")" + (rest.empty() ? "" : ",") + rest + "}";
    };
    const struct {
        const char* name;
        std::string session, rest;
        uint64_t result;
        std::string text;  // empty: passes the check
    } rows[] = {
        {"no oss", sid, R"("alert":{"cs_state":1})", 104, "req.Oss 不能为空"},
        {"an oss without bucket", sid,
         R"("oss":{"endpoint":"e","access_keyid":"k","access_keysecret":"sec-2","security_token":"tok-2","dec_key":"dk-2"},"alert":{"cs_state":1})",
         104, R"(ossConfig: [{endpoint: "e" access_keyid: "k"}], 部分字段为空)"},
        {"no alert", sid, oss, 104, "req.Alert 不能为空"},
        {"cs_state 1", sid, oss + R"(,"alert":{"cs_state":1},"action":11)", 0, ""},
        {"cs_state 12, action 0", sid, oss + R"(,"alert":{"cs_state":12},"action":11)", 0, ""},
        {"cs_state 12, action 1", sid, oss + R"(,"alert":{"cs_state":12},"action":1)", 104,
         "req.Alert.CsState: 12 不为[1], req.Action: 1, 云存状态不正确"},
        {"cs_state 0", sid, oss + R"(,"alert":{"cs_state":0},"action":11)", 104,
         "req.Alert.CsState: 0 不为[1,12], req.Action: 11, 云存状态不正确"},
        {"an unknown session after the fields", "nobody", oss + R"(,"alert":{"cs_state":1},"action":11)", 120,
         "SessionId: nobody, 不存在"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const Envelope e = c.Command("PlayCloudByAlert", body(r.session, r.rest));
        EXPECT_EQ(e.result, r.result);
        EXPECT_EQ(e.errorMsg, r.text);
    }
    ASSERT_TRUE(c.Marker(logs));
    expectNoSecret(logs, {"sec-1", "sec-2", "tok-2", "dk-2"});
}

// Requests that carry secrets keep them out of every line and error text,
// refused or not, decodable or not.
TEST_F(AgentTest, SecretsStayOutOfTheLog) {
    const std::string secret = "S3cret-value-42";
    const std::string sid = agent().CreateSession();
    ASSERT_FALSE(sid.empty());
    Client c(agent());
    struct Case {
        const char* command;
        std::string body;
    } cases[] = {
        {"ConnWifiSet", R"({"session_id":")" + sid + R"(","did":"D-1","ssid":"home","pwd":")" + secret + R"("})"},
        {"ConnWifiSet", R"({"session_id":"nosuch","did":"D-1","pwd":")" + secret + R"("})"},
        {"ConnWifiSet", R"({"session_id":"x","pwd":")" + secret + R"(","channel":"1"})"},
        {"ConnGetFlv", R"({"session_id":")" + sid + R"(","did":"D-1","record_key":")" + secret + R"(","lslat":")" +
                           secret + R"("})"},
        {"ConnGetFlv", R"({"record_key":")" + secret + R"(","qos":1.5})"},
        {"PlayCloudByAlert", R"({"session_id":")" + sid + R"(","did":"D-1","oss":{"endpoint":"e","access_keyid":"k",)"
                                 R"("access_keysecret":")" + secret + R"(","security_token":")" + secret +
                                 R"(","dec_key":")" + secret + R"("}})"},
        {"PlayCloudByAlert", R"({"oss":{"access_keysecret":")" + secret + R"("},"action":"x"})"},
        {"CreateSession", AgentUnderTest::LoginBody(AgentUnderTest::kUser, secret)},
        {"CreateSession", R"({"pass":")" + secret + R"(","client_seckey":")" + secret + R"(",})"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.command) + " " + k.body);
        const Envelope e = c.Command(k.command, k.body);
        ASSERT_TRUE(e.ok);
        EXPECT_NE(e.result, 0u);
        EXPECT_EQ(e.errorMsg.find(secret), std::string::npos) << e.errorMsg;
    }
    ASSERT_TRUE(c.Marker(logs));
    EXPECT_EQ(logs.Count("http, json.Unmarshal", "error"), 4);
    expectNoSecret(logs, {secret});
}

}  // namespace
}  // namespace pellwin::httpc_test
