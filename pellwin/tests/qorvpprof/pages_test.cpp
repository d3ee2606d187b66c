// The health pages of the admin listener over real HTTP.
#include <rapidjson/document.h>

#include "admin_support.h"
#include "proto/echo.pb.h"
#include "qerpc/rpcprof.h"

namespace pellwin::qorvpprof {
namespace {

using testing::Admin;

// Given by /health while no health callback is set. It is compared byte for byte, so the double
// space after "func:" and the space after SetHealth() count too.
const char* const kNoHealth =
    "{\n  \"result\": 1,\n  \"error_msg\": \"not call func:  SetHealth() \",\n  \"items\": []\n}";

TEST(HealthPages, AnswerEveryMethodOnExactPathsOnly) {
    Admin admin;
    admin.Start();
    struct Case {
        std::string method, path, body;
        int status;
        std::string answer;  // empty: not compared
    };
    // The method plays no part: even PURGE, or a POST with 2000 bytes of body, gets the page. A
    // callback that was not set still answers 200, with a text that says so. Paths must match to
    // the letter, so a trailing slash, a doubled slash, upper case or a mere prefix such as
    // /healthcheck gives 404.
    const Case cases[] = {
        {"GET", "/health", "", 200, kNoHealth},
        {"POST", "/health", std::string(2000, 'x'), 200, kNoHealth},
        {"PURGE", "/health", "", 200, kNoHealth},
        {"DELETE", "/healthcheck/conf", "", 200, "not set confcb."},
        {"GET", "/healthcheck/error", "", 200, "not call SetProfHandler function"},
        {"PUT", "/healthcheck/prof", "", 200, "not call SetProfHandler function"},
        {"GET", "/health/x", "", 404, ""},
        {"GET", "/health/", "", 404, ""},
        {"GET", "//health", "", 404, ""},
        {"GET", "/HEALTH", "", 404, ""},
        {"GET", "/healthcheck", "", 404, ""},
        {"GET", "/metrics/", "", 404, ""},
        {"GET", "/debug/pprof/", "", 404, ""},
        {"GET", "/", "", 404, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.path);
        const auto a = admin.Call(c.method, c.path, c.body);
        EXPECT_EQ(a.status, c.status);
        // The 404 rows end here, so their empty answer is never held against the body.
        if (c.status != 200) continue;
        EXPECT_EQ(a.body, c.answer);
        EXPECT_EQ(a.header("content-type"), "text/json; charset=utf-8");
        EXPECT_EQ(a.header("x-content-type-options"), "nosniff");
        EXPECT_FALSE(a.has("access-control-allow-origin")) << "no CORS on this listener";
    }
    // A body beyond a small bound is refused before a byte of it is read.
    testsupport::HttpClient raw(admin.adv.Port());
    // Only headers go out: they announce 1048576 bytes and none follow, so the 413 has to be
    // decided from Content-Length alone. The 2000 byte row above shows that small bodies still
    // pass.
    const std::string refused = raw.Raw("POST /health HTTP/1.1\r\nHost: a\r\nContent-Length: 1048576\r\n\r\n");
    EXPECT_EQ(refused.rfind("HTTP/1.1 413", 0), 0u) << refused;
    EXPECT_EQ(admin.Call("GET", "/health").body, kNoHealth) << "and keeps serving";
}

TEST(HealthPages, CallbacksOfTheEmbeddingServiceAnswer) {
    Admin admin;
    admin.adv.health = [] {
        HealthCheck c;
        c.Result = 0;
        // Each item holds name, result and error text in the order the page prints them. The
        // overall Result is 0 although Err is set, which shows that the message is printed
        // whatever the result says.
        c.Items = {{"qemq", 0, ""}, {"redis", 2, "down"}};
        c.Err = Error("one dependency is down");
        return c;
    };
    admin.adv.confcb = [] { return std::string("conf <text>"); };
    admin.adv.infocb = [] {
        ServiceInfo i;
        i.Tks = 5;
        i.TotalTCP = 2;
        i.MicroVer = "1.2.3";
        return i;
    };
    auto prof = qerpc::NewRpcProf(100, 100);
    admin.adv.profHandler = prof;
    // Two finished calls and one error make the total_rpc of 3 on the info page. The info callback
    // leaves TotalRPC alone, so that figure comes from the profile.
    prof->HandleProfCallBack("A", 3, 1);
    prof->HandleProfCallBack("B", 5, 1);
    prof->HandleErrorCallBack(201, "C", Error("denied"), nullptr, 1);
    admin.Start();

    EXPECT_EQ(admin.Call("GET", "/health").body,
              "{\n  \"result\": 0,\n  \"error_msg\": \"one dependency is down\",\n  \"items\": [\n"
              "    {\n      \"name\": \"qemq\",\n      \"result\": 0,\n      \"error_msg\": \"\"\n    },\n"
              "    {\n      \"name\": \"redis\",\n      \"result\": 2,\n      \"error_msg\": \"down\"\n    }\n  ]\n}");
    // The text goes out as the callback gave it, with its angle brackets unescaped.
    EXPECT_EQ(admin.Call("GET", "/healthcheck/conf").body, "conf <text>");
    EXPECT_EQ(admin.Call("GET", "/healthcheck/info").body,
              "{\n  \"tks\": 5,\n  \"total_tcp\": 2,\n  \"total_rpc\": 3,\n  \"micro_ver\": \"1.2.3\"\n}");
}

TEST(HealthPages, ProcessFiguresWithoutAnInfoCallback) {
    Admin admin;
    admin.Start();
    const auto a = admin.Call("GET", "/healthcheck/info");
    ASSERT_EQ(a.status, 200);
    rapidjson::Document d;
    d.Parse(a.body.c_str());
    // Looking up a member in something that is not an object trips an assertion inside rapidjson,
    // so the test has to stop here first.
    ASSERT_TRUE(d.IsObject()) << a.body;
    EXPECT_GE(d["tks"].GetInt64(), 1);
    EXPECT_GT(d["vmrss"].GetUint64(), 0u);
    EXPECT_TRUE(d.HasMember("rt_ver"));
    EXPECT_FALSE(d.HasMember("total_rpc")) << "no profile: 0, left out";
    EXPECT_FALSE(d.HasMember("total_tcp"));
    // Parsing drops white space, so the indentation is checked on the raw body.
    EXPECT_NE(a.body.find("\n  \"tks\": "), std::string::npos) << a.body;
}

qerpc::MessagePtr request(const std::string& text, const std::string& secret) {
    auto r = std::make_shared<qerpctest::Req>();
    r->set_text(text);
    r->set_user_pass(secret);
    return r;
}

TEST(HealthPages, EachRecordIsShownOnceOldestFirst) {
    Admin admin;
    auto prof = qerpc::NewRpcProf(100, 100);
    admin.adv.profHandler = prof;
    admin.Start();
    auto& p = *prof;
    // The profile keeps blanked copies; the page shows what it kept.
    p.HandleErrorCallBack(201, "CreateSession", Error("account check failed"), request("first", "hunter2"), 2);
    // No error text is given here, and the page then leaves error_msg out of the record instead of
    // printing an empty one.
    p.HandleErrorCallBack(104, "CreateSession", std::nullopt, request("second", "hunter3"), 2);
    p.HandleProfCallBack("GetDevice", 7, 2);

    const auto first = admin.Call("GET", "/healthcheck/error");
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.header("content-type"), "text/json; charset=utf-8");
    // Both secrets start with "hunter", so one search of the raw body covers both records and
    // every field in them.
    EXPECT_EQ(first.body.find("hunter"), std::string::npos) << first.body;
    rapidjson::Document d;
    d.Parse(first.body.c_str());
    ASSERT_TRUE(d.IsObject()) << first.body;
    // Errors are counted apart from finished calls: GetDevice makes count 1, the two CreateSession
    // failures make err_count 2.
    EXPECT_EQ(d["count"].GetInt64(), 1);
    EXPECT_EQ(d["err_count"].GetInt64(), 2);
    ASSERT_TRUE(d.HasMember("calls"));
    ASSERT_EQ(d["calls"].Size(), 2u);
    const auto& one = d["calls"][0];
    EXPECT_EQ(one["code"].GetInt64(), 201);
    EXPECT_STREQ(one["method"].GetString(), "CreateSession");
    EXPECT_STREQ(one["error_msg"].GetString(), "account check failed");
    EXPECT_STREQ(one["in_arg"]["text"].GetString(), "first");
    EXPECT_STREQ(one["in_arg"]["user_pass"].GetString(), "");
    EXPECT_EQ(one["rpc_type"].GetInt64(), 2);
    EXPECT_EQ(d["calls"][1]["code"].GetInt64(), 104);
    EXPECT_FALSE(d["calls"][1].HasMember("error_msg"));
    EXPECT_NE(first.body.find("\n  \"calls\": [\n    {\n      \""), std::string::npos) << first.body;

    // The first reading used up the error records, so "calls" is gone. The totals stay, and min,
    // avg and max are all 7 because one call of 7 ms was recorded.
    const auto again = admin.Call("GET", "/healthcheck/error");
    EXPECT_EQ(again.body, "{\n  \"min\": 7,\n  \"avg\": 7,\n  \"max\": 7,\n  \"count\": 1,\n  \"err_count\": 2\n}");

    const auto calls = admin.Call("POST", "/healthcheck/prof");
    // This replaces the tree that the reference one points into, so one must not be used from here
    // on.
    d.Parse(calls.body.c_str());
    ASSERT_TRUE(d.IsObject()) << calls.body;
    // Reading the error page twice has not used up the finished calls; the two pages hand out
    // separate records.
    ASSERT_EQ(d["calls"].Size(), 1u);
    EXPECT_STREQ(d["calls"][0]["method"].GetString(), "GetDevice");
    EXPECT_EQ(d["calls"][0]["use_ms"].GetInt64(), 7);
    EXPECT_EQ(admin.Call("GET", "/healthcheck/prof").body, again.body);
}

}  // namespace
}  // namespace pellwin::qorvpprof
