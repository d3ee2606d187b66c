// Every command route through the real runner: methods, paths, the token,
// the body decoder's table, the envelope's bytes and the request log, with
// the test command scripting what an operation returns.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "controller/httpc/commandroutes.h"
#include "controller/httpc/postpattern.h"
#include "httpc_fixture.h"
#include "support/session_tables.h"
#include "testsupport/wait.h"

namespace pellwin::httpc_test {
namespace {

using testsupport::ScriptTestCommand;
using testsupport::TestCommandScript;

// The path in lower case, for calls that need their own method, headers or raw bytes. The router
// tells case apart, so the command's name as written would give 404.
constexpr char kRoute[] = "/v3/useragent/connvideoplay";

TEST(CommandRoutes, EveryCommandOfTheTableHasItsController) {
    // A set keeps equal routes once, so its size falls below the table's as soon as two commands
    // share a path.
    std::set<std::string> routes;
    for (const auto& row : controller::CommandTable) {
        EXPECT_TRUE(controller::httpc::CommandControllerOf(row.name)) << row.name;
        routes.insert(controller::HttpRoute(row.name));
    }
    EXPECT_EQ(routes.size(), controller::CommandTable.size()) << "two commands on one route";
    EXPECT_FALSE(controller::httpc::CommandControllerOf("NoSuchCommand"));
    EXPECT_FALSE(controller::httpc::CommandControllerOf("connvideoplay")) << "names are exact";
    // Pins the length of the fixed text. Other tests compare replies with this same constant and
    // would not notice a change to it.
    EXPECT_EQ(std::string(controller::httpc::kGetText).size(), 59u);
}

TEST_F(AgentTest, GetAnswersTheFixedTextAndOtherMethodsAreRefused) {
    Client c(agent());
    // GET is answered before the command's own handling: neither a request line nor a decode error
    // may appear in the log, although there is no body to decode.
    const Answer get = c.Call("GET", kRoute);
    EXPECT_EQ(get.status, 200);
    EXPECT_EQ(get.body, controller::httpc::kGetText);
    EXPECT_EQ(get.body.size(), 59u);
    ASSERT_TRUE(c.Marker(logs));
    EXPECT_TRUE(linesOf("ConnVideoPlay").empty()) << "GET writes no line";
    EXPECT_FALSE(logs.Has("json.Unmarshal"));

    for (const char* method : {"PUT", "DELETE", "PATCH", "OPTIONS"}) {
        const Answer a = c.Call(method, kRoute, "{}");
        EXPECT_EQ(a.status, 405) << method;
        EXPECT_EQ(a.body, "Method Not Allowed") << method;
    }
    // A POST may name another method in _method. PUT and DELETE are taken over and then refused
    // like the real methods, even though the request itself is a valid POST.
    for (const char* target : {"/v3/useragent/connvideoplay?_method=DELETE", "/v3/useragent/connvideoplay?_method=PUT"})
        EXPECT_EQ(c.Call("POST", target, "{}").status, 405) << target;
    // The content type matters here: it makes the body a form, so that _method is read from it and
    // not from the query.
    EXPECT_EQ(c.Call("POST", kRoute, "_method=DELETE", {{"Content-Type", "application/x-www-form-urlencoded"}}).status,
              405)
        << "the form's _method counts too";
    EXPECT_EQ(c.Call("POST", "/v3/useragent/connvideoplay?_method=GET", "{}").status, 200)
        << "only PUT and DELETE change the method";

    // HEAD has no body to read back, so the connection is closed after it.
    HttpClient head(agent().Port());
    // The request is written out by hand, so it must bring its own token; otherwise the token
    // check would answer in place of the method check.
    const std::string reply = head.Raw("HEAD /v3/useragent/connvideoplay HTTP/1.1\r\nHost: x\r\nX-Pellwin-Token: " +
                                       agent().Token() + "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(reply.rfind("HTTP/1.1 405", 0), 0u) << reply;

    const Answer upper = c.Call("POST", "/v3/useragent/ConnVideoPlay", "{}");
    EXPECT_EQ(upper.status, 404);
    EXPECT_EQ(upper.body, "<font color=red>您访问的页面不存在！</font></b>");

    // rfind with position 0 looks at the start of the name only, so npos means the header does not
    // begin with this prefix. Without such headers a browser keeps the reply from pages of other
    // origins.
    for (const auto& [name, value] : get.headers) EXPECT_EQ(name.rfind("access-control-", 0), std::string::npos) << name;
    // The same check with an Origin header, since a server that supports cross-origin calls may
    // add its headers only when asked this way.
    const Answer post = c.Post("DetectNetwork", "{}", {{"Origin", "http://origin"}});
    for (const auto& [name, value] : post.headers)
        EXPECT_EQ(name.rfind("access-control-", 0), std::string::npos) << name;
}

TEST_F(AgentTest, AMissingOrWrongTokenIsRefusedBeforeDecoding) {
    for (const auto& headers : std::vector<testsupport::Headers>{{}, {{"X-Pellwin-Token", "wrong"}}}) {
        // A refusal before the body ends its connection: a new one each.
        HttpClient raw(agent().Port());
        // The body is not JSON on purpose. Had it been decoded, the answer would be 200 with
        // result 32; 401 with result 201 shows that the token is checked first.
        const Answer a = raw.Call("POST", kRoute, headers, "not json");
        EXPECT_EQ(a.status, 401);
        EXPECT_EQ(a.header("content-type"), "application/json; charset=utf-8");
        // Even this refusal uses the usual envelope, with an empty string as body, so clients can
        // read it like any other failure.
        const Envelope e = ParseEnvelope(a.body);
        ASSERT_TRUE(e.ok) << a.body;
        EXPECT_EQ(e.result, 201u);
        EXPECT_EQ(e.errorMsg, "token check failed");
        EXPECT_EQ(e.body, R"("")");
        EXPECT_EQ(e.reqid, "");
    }
    Client c(agent());
    ASSERT_TRUE(c.Marker(logs));
    EXPECT_FALSE(logs.Has("json.Unmarshal")) << "nothing was decoded";
}

// Bodies the decoder refuses: 32 with its text, body "", the decode line
// alone, and neither pre-check nor post-step.
TEST_F(AgentTest, UndecodableBodiesStopAtTheDecodeLine) {
    // The session has to be real. With an unknown one AddDevices could not add anything anyway,
    // and the later check that no device was added would prove nothing.
    const std::string sid = agent().CreateSession();
    ASSERT_FALSE(sid.empty());
    auto session = global::SessionCache.Get(sid).value();
    // Rows cover an empty or cut-off body, wrong types, a fraction, text after the value and a
    // non-object. 2147483648 is one above the largest 32-bit signed integer. In the AddDevices row
    // with "D-1" and 1.5, the first entry is valid and the second is not, so a half-decoded list
    // would show up as an added device.
    struct Row {
        const char* command;
        std::string body;
    } rows[] = {
        {"ConnVideoPlay", ""},
        {"ConnVideoPlay", "nul"},
        {"ConnVideoPlay", R"({"channel":"1"})"},
        {"ConnVideoPlay", R"({"channel":1.5})"},
        {"ConnVideoPlay", R"({"channel":2147483648})"},
        {"ConnVideoPlay", "{} x"},
        {"ConnVideoPlay", "[]"},
        {"ConnVideoPlay", R"({"session_id":null,"did":{"a":1}})"},
        {"AddDevices", ""},
        {"AddDevices", "nul"},
        {"AddDevices", R"({"session_id":")" + sid + R"(","dids":"D-1"})"},
        {"AddDevices", R"({"session_id":")" + sid + R"(","dids":["D-1",1.5]})"},
        {"AddDevices", R"({"session_id":")" + sid + R"(","dids":["D-1"]} x)"},
        {"AddDevices", R"({"session_id":1})"},
    };
    Client c(agent());
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.command) + " " + row.body);
        const Answer a = c.Post(row.command, row.body);
        // The HTTP status stays 200; the refusal is told by the envelope's result alone.
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.header("content-type"), "application/json; charset=utf-8");
        const Envelope e = ParseEnvelope(a.body);
        ASSERT_TRUE(e.ok) << a.body;
        EXPECT_EQ(e.result, 32u);
        EXPECT_EQ(e.body, R"("")");
        EXPECT_EQ(e.errorMsg.rfind("json: ", 0), 0u) << e.errorMsg;
        ++n;
        ASSERT_TRUE(c.Marker(logs));
        auto decode = logs.Records("http, json.Unmarshal(s.Ctx.Input.RequestBody, req), ", "error");
        // The log keeps the lines of earlier rows, so after row n there must be exactly n decode
        // errors: one for each body, none missing and none doubled.
        ASSERT_EQ(static_cast<int>(decode.size()), n);
        // The log line ends with the same text the client received, which ties the newest record
        // to this row.
        EXPECT_EQ(decode.back().msg, "http, json.Unmarshal(s.Ctx.Input.RequestBody, req), " + e.errorMsg + ".");
        // There is no code, method or call_ms here. Those keys belong to the closing line of a
        // request that got past decoding.
        EXPECT_EQ(decode.back().Keys(), (std::vector<std::string>{"req", "ip"}));
        EXPECT_EQ(decode.back().Field("ip"), "127.0.0.1");
    }
    EXPECT_TRUE(linesOf("ConnVideoPlay").empty()) << "no pre-check, no closing line";
    EXPECT_TRUE(linesOf("AddDevices").empty());
    EXPECT_TRUE(session->UserConnCache->Dids().empty()) << "no post-step";

    // The same session's devices do arrive with a good body, so the check
    // above could have failed.
    const Envelope good = c.Command("AddDevices", R"({"session_id":")" + sid + R"(","dids":["D-1"]})");
    EXPECT_EQ(good.result, 0u);
    EXPECT_EQ(good.body, "{}");
    ASSERT_TRUE(c.Marker(logs));
    // Now the device is listed, and it is the only one, so none of the refused bodies left
    // anything behind.
    EXPECT_EQ(session->UserConnCache->Dids(), std::vector<std::string>{"D-1"});
}

TEST_F(AgentTest, BodiesThatDecode) {
    Client c(agent());
    // Each expected text shows what was decoded. A null body gives an empty request and fails with
    // 104 for the missing fields. Keys match in any case and unknown ones are skipped. Of two
    // session_id values the last wins, as the 120 text names "dup". A null channel is accepted and
    // does not stop the request from reaching the session check.
    struct Row {
        std::string body;
        testsupport::Headers headers;
        uint64_t result;
        std::string errorMsg;
    } rows[] = {
        {"null", {}, 104, "SessionId, Did 不能为空"},
        {" null ", {}, 104, "SessionId, Did 不能为空"},
        {R"({"SESSION_ID":"nosuch","Did":"D-1","extra":[1,{"x":null}]})", {}, 120, "SessionId: nosuch, 不存在"},
        {R"({"session_id":"a","session_id":"dup","did":"D-1"})", {}, 120, "SessionId: dup, 不存在"},
        {R"({"session_id":"nosuch","did":"D-1","channel":null})", {}, 120, "SessionId: nosuch, 不存在"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body);
        const Envelope e = c.Command("ConnVideoPlay", row.body, row.headers);
        ASSERT_TRUE(e.ok);
        EXPECT_EQ(e.result, row.result);
        EXPECT_EQ(e.errorMsg, row.errorMsg);
        EXPECT_EQ(e.body, R"("")");
    }

    // The session name "zipped" in the error text proves that the body was inflated before it was
    // decoded.
    auto gz = agent().PostGzip("ConnVideoPlay", R"({"session_id":"zipped","did":"D-1"})");
    ASSERT_TRUE(gz.ok()) << gz.error().text();
    const Envelope zipped = ParseEnvelope(gz.value().body);
    EXPECT_EQ(zipped.result, 120u);
    EXPECT_EQ(zipped.errorMsg, "SessionId: zipped, 不存在");

    // A request's closing line is written after its answer: the last one
    // can follow the answer the client already has, so it is waited for.
    ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return linesOf("ConnVideoPlay").size() >= 6u; }));
    ASSERT_TRUE(c.Marker(logs));
    auto closing = linesOf("ConnVideoPlay");
    // Five rows and the gzip request make six closing lines.
    ASSERT_EQ(closing.size(), 6u);
    // All six requests stop in the pre-check, so each line is an error naming that step and
    // carries the request.
    for (const auto& r : closing) {
        EXPECT_EQ(r.level, "error");
        EXPECT_EQ(r.msg.rfind("http, step: ctrlHandle.PreCall, ", 0), 0u) << r.msg;
        EXPECT_EQ(r.Keys(), (std::vector<std::string>{"code", "method", "call_ms", "req", "ip"}));
    }
    // The first request was the body null. The log writes the decoded request, with its zero
    // values, and not the bytes that arrived.
    EXPECT_EQ(closing[0].Field("req"),
              R"({"session_id":"","did":"","channel":0,"qos":0,"speed":0,"format":0})");
}

TEST_F(AgentTest, BodySizesAreCappedBeforeAndAfterInflating) {
    HttpClient declared(agent().Port());
    const std::string head = "POST /v3/useragent/connvideoplay HTTP/1.1\r\nHost: x\r\nX-Pellwin-Token: " +
                             agent().Token() + "\r\n";
    // 67108865 is 64 * 1024 * 1024 + 1, one byte over the cap. Only two body bytes are sent, so
    // the refusal has to come from the declared length without waiting for the rest.
    std::string reply = declared.Raw(head + "Content-Length: 67108865\r\n\r\n{}");
    EXPECT_EQ(reply.rfind("HTTP/1.1 413", 0), 0u) << reply;

    // About 65 KB on the wire, one byte past the cap once inflated.
    const std::string bomb = testsupport::GzipRepeated(' ', (64u << 20) + 1);
    ASSERT_FALSE(bomb.empty());
    // The packed body must be small, or the cap on the declared length could refuse it and the
    // limit on the inflated size would go untested.
    ASSERT_LT(bomb.size(), 1u << 20);
    HttpClient zipped(agent().Port());
    reply = zipped.Raw(head + "Content-Encoding: gzip\r\nContent-Length: " + std::to_string(bomb.size()) +
                       "\r\n\r\n" + bomb);
    EXPECT_EQ(reply.rfind("HTTP/1.1 413", 0), 0u) << reply.substr(0, 200);

    // Exactly the cap inflated still decodes: blanks around a JSON body.
    const std::string fits = testsupport::Gzip(R"({"session_id":"big","did":"D-1"})" +
                                               std::string((64u << 20) - 32, ' '));
    Client c(agent());
    const Answer a = c.Call("POST", kRoute, fits, {{"Content-Encoding", "gzip"}});
    const Envelope e = ParseEnvelope(a.body);
    // The JSON text is 32 characters long and the blanks fill up the rest, which makes 67108864
    // bytes exactly. Result 120 means that the body was accepted and decoded, and only the session
    // is unknown.
    EXPECT_EQ(e.result, 120u) << a.body.substr(0, 200);

    // A body that does not inflate reaches the handler empty.
    const Envelope broken = ParseEnvelope(c.Call("POST", kRoute, "not gzip", {{"Content-Encoding", "gzip"}}).body);
    // This is the same result as for an empty body, so the packed bytes themselves are never taken
    // as JSON.
    EXPECT_EQ(broken.result, 32u);

    // Chunks without a declared length are read up to the cap.
    HttpClient chunked(agent().Port());
    const std::string body = R"({"session_id":"chunked","did":"D-1"})";
    char size[16];
    // A chunk's size is written in hexadecimal. The body has 36 bytes, so the line reads 24; the
    // chunk of size 0 after it ends the body.
    std::snprintf(size, sizeof size, "%zx", body.size());
    reply = chunked.Raw(head + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n" + size + "\r\n" + body +
                        "\r\n0\r\n\r\n");
    EXPECT_NE(reply.find("SessionId: chunked, 不存在"), std::string::npos) << reply;
}

TEST(Envelope, GoldenBytesInBothRunModes) {
    // The default options give the development run with an indented envelope, while prod writes it
    // on one line. Keys and their order are the same in both.
    testsupport::AgentOptions prodOptions;
    prodOptions.runmode = "prod";
    struct Mode {
        testsupport::AgentOptions options;
        std::string success, failure;
    } modes[] = {
        {testsupport::AgentOptions{},
         "{\n  \"body\": {\n    \"code\": 0\n  },\n  \"errorMsg\": \"\",\n  \"reqid\": \"\",\n  \"result\": 0\n}",
         "{\n  \"body\": \"\",\n  \"errorMsg\": \"SessionId, Did 不能为空\",\n  \"reqid\": \"\",\n  \"result\": 104\n}"},
        {prodOptions, R"({"body":{"code":0},"errorMsg":"","reqid":"","result":0})",
         R"({"body":"","errorMsg":"SessionId, Did 不能为空","reqid":"","result":104})"},
    };
    for (auto& m : modes) {
        SCOPED_TRACE(m.options.runmode);
        // The run mode is set when an agent starts, so each mode gets its own agent in place of
        // the fixture's.
        AgentUnderTest agent(m.options);
        ASSERT_TRUE(agent.Started()) << agent.StartError();
        Client c(agent);
        const Answer ok = c.Post("DetectNetwork", "{}");
        EXPECT_EQ(ok.body, m.success);
        EXPECT_EQ(ok.header("content-type"), "application/json; charset=utf-8");
        // An empty request fails in the pre-check, which gives a failure envelope without any
        // session or device.
        EXPECT_EQ(c.Post("ConnVideoPlay", "{}").body, m.failure);
        // Only the development run names the server.
        EXPECT_EQ(ok.has("server"), m.options.runmode == "dev");
    }
}

TEST_F(AgentTest, ASuccessWritesEveryKeyEscaped) {
    Client c(agent());
    // Without a script the test command echoes text and n. The parsed envelope shows the
    // characters unescaped again, so the escapes have to be checked on the raw reply below.
    Envelope e = c.Command(testsupport::kTestCommandName, R"({"text":"<a&b>","n":0})");
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.keys, (std::vector<std::string>{"body", "errorMsg", "reqid", "result"}));
    EXPECT_EQ(e.body, R"({"text":"<a&b>","n":0})");
    const Answer raw = c.Post(testsupport::kTestCommandName, R"({"text":"<a&b>"})");
    EXPECT_NE(raw.body.find(R"("text": "\u003ca\u0026b\u003e")"), std::string::npos) << raw.body;
    // No plain '<' may appear anywhere in the raw reply, so the value stays inert if it is ever
    // placed in HTML.
    EXPECT_EQ(raw.body.find('<'), std::string::npos);

    TestCommandScript s;
    // A default response in the script replaces the echo, so the reply must not carry the x and 5
    // from the request.
    s.resp = qerpctest::Resp();
    ScriptTestCommand(s);
    e = c.Command(testsupport::kTestCommandName, R"({"text":"x","n":5})");
    EXPECT_EQ(e.body, R"({"text":"","n":0})") << "zero values are written";
}

TEST_F(AgentTest, WhatTheOperationReturnsDecidesTheReplyAndTheLine) {
    Client c(agent());
    // One password stands at the top level and one in a nested object, so redaction has to go
    // below the first level.
    const std::string body = R"({"text":"t","user_pass":"up-secret","inner":{"name":"n","password":"pw-secret"}})";
    // The code and the error act separately. The code decides the reply: 0 sends the body,
    // anything else an empty string. The error decides the log: with code 0 and Error("x") the
    // client sees a plain success while the line is an error; with code 7 and no error the client
    // gets result 7 while the line is info.
    struct Case {
        const char* what;
        uint64_t code;
        std::optional<Error> err;
        uint64_t result;
        std::string errorMsg;
        std::string level, msg;
    } cases[] = {
        {"a code without an error", 7, std::nullopt, 7, "", "info", "http, pprof."},
        {"an error with code 0", 0, Error("x"), 0, "", "error", "http, step: l.LTestCmd, x."},
        {"a code with an error", 7, Error("went wrong"), 7, "went wrong", "error", "http, step: l.LTestCmd, went wrong."},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        TestCommandScript s;
        s.code = k.code;
        s.err = k.err;
        ScriptTestCommand(s);
        const Envelope e = c.Command(testsupport::kTestCommandName, body);
        ASSERT_TRUE(e.ok);
        EXPECT_EQ(e.result, k.result);
        EXPECT_EQ(e.errorMsg, k.errorMsg);
        EXPECT_EQ(e.body, k.result == 0 ? R"({"text":"t","n":0})" : R"("")");
        ASSERT_TRUE(c.Marker(logs));
        // Lines of earlier cases are still in the log, so the last one belongs to this case.
        auto lines = linesOf(testsupport::kTestCommandName);
        ASSERT_FALSE(lines.empty());
        const LogRecord& line = lines.back();
        EXPECT_EQ(line.level, k.level);
        EXPECT_EQ(line.msg, k.msg);
        EXPECT_EQ(line.Field("code"), std::to_string(k.code));
        if (k.level == "error") {
            EXPECT_EQ(line.Keys(), (std::vector<std::string>{"code", "method", "call_ms", "req", "ip"}));
            // The request is written in full with nulls and zeros, and only the values of the two
            // password fields are replaced; the field names stay readable.
            EXPECT_EQ(line.Field("req"), R"({"text":"t","user_pass":"[redacted]","n":0,)"
                                         R"("inner":{"name":"n","password":"[redacted]"},"list":null,"blob":null})");
        } else {
            EXPECT_EQ(line.Keys(), (std::vector<std::string>{"code", "method", "call_ms", "ip"}));
        }
    }
    // The search runs over the whole log after all cases, so it also covers the info line, which
    // has no req key, and lines other than the closing one.
    for (const auto& raw : logs.RawLines()) {
        EXPECT_EQ(raw.find("up-secret"), std::string::npos) << raw;
        EXPECT_EQ(raw.find("pw-secret"), std::string::npos) << raw;
    }
}

TEST_F(AgentTest, AThrowEndsOnlyItsRequest) {
    TestCommandScript s;
    s.throws = true;
    ScriptTestCommand(s);
    Client c(agent());
    const Answer a = c.Post(testsupport::kTestCommandName, R"({"text":"boom"})");
    EXPECT_EQ(a.status, 500);
    // A script stays in force until the next one replaces it, so the throwing one must be cleared
    // before the follow-up call.
    ScriptTestCommand({});
    const Envelope next = Client(agent()).Command(testsupport::kTestCommandName, R"({"text":"after"})");
    EXPECT_EQ(next.result, 0u);
    EXPECT_EQ(next.body, R"({"text":"after","n":0})");
}

TEST_F(AgentTest, ParallelRequestsGetTheirOwnEnvelopes) {
    constexpr int kCalls = 32;
    // Every call waits until all are inside the operation at once.
    std::mutex mu;
    std::condition_variable cv;
    int inside = 0;
    TestCommandScript s;
    // Waiting on the condition variable gives up the mutex, so the other calls can enter and raise
    // the count. The predicate is checked under the lock, so a call that comes late does not miss
    // the wake-up. The 20 seconds keep the test from hanging if fewer than 32 calls can run at
    // once.
    s.onCall = [&](const qerpctest::Req&) {
        std::unique_lock<std::mutex> lk(mu);
        ++inside;
        cv.notify_all();
        cv.wait_for(lk, std::chrono::seconds(20), [&] { return inside >= kCalls; });
    };
    ScriptTestCommand(s);
    std::vector<std::thread> callers;
    // The vector has its full size before the threads start. Each thread writes its own element,
    // so no lock is needed and nothing is moved meanwhile.
    std::vector<Envelope> got(kCalls);
    for (int i = 0; i < kCalls; ++i)
        callers.emplace_back([&, i] {
            got[i] = agent().Command(testsupport::kTestCommandName,
                                     R"({"text":"call-)" + std::to_string(i) + R"(","n":)" + std::to_string(i) + "}");
        });
    for (auto& t : callers) t.join();
    EXPECT_EQ(inside, kCalls);
    for (int i = 0; i < kCalls; ++i) {
        EXPECT_EQ(got[i].result, 0u) << i;
        // Text and number both carry the caller's index, so a reply handed to the wrong request
        // shows up even though every result is 0.
        EXPECT_EQ(got[i].body, R"({"text":"call-)" + std::to_string(i) + R"(","n":)" + std::to_string(i) + "}");
    }
}

}  // namespace
}  // namespace pellwin::httpc_test
