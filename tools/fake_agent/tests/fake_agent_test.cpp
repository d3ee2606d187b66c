// The fake agent's own rules, seen by a bare Beast client: the checks that
// come before any route (token, Origin, content type), the pre-checks of
// the routes, sessions and device connections, every reply in the agent's
// envelope, and the WebSocket's bind and "Ping".
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <string>
#include <vector>

#include "fake_http/http_json.h"
#include "fake_agent.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using fake_agent::FakeAgent;

struct Reply {
    int status = 0;
    std::string body;
    fake_agent::JsonDoc json;
    int result() const {
        auto r = json ? fake_http::intMember(*json, "result") : std::nullopt;
        return r ? static_cast<int>(*r) : -1;
    }
    // The member names in the order written.
    std::vector<std::string> keys() const { return fake_http::memberNames(json); }
    // A failure's "body" is the empty string, a success's an object.
    bool bodyIsEmptyText() const {
        if (!json || !json->HasMember("body")) return false;
        const auto& b = (*json)["body"];
        return b.IsString() && b.GetStringLength() == 0;
    }
    bool bodyIsObject() const { return json && json->HasMember("body") && (*json)["body"].IsObject(); }
};

const std::vector<std::string> kEnvelopeKeys = {"body", "errorMsg", "reqid", "result"};
const std::string kTokenRefusal = R"({"body":"","errorMsg":"token check failed","reqid":"","result":201})";
const std::string kOriginRefusal = R"({"body":"","errorMsg":"origin not allowed","reqid":"","result":102})";

struct PostOptions {
    std::string token;
    std::string origin;
    std::string contentType = "application/json";
    http::verb method = http::verb::post;
    bool upgrade = false;  // a WebSocket upgrade request
};

Reply post(int port, const std::string& target, const std::string& body, const PostOptions& o = {}) {
    asio::io_context io;
    beast::tcp_stream s(io);
    s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
    http::request<http::string_body> req(o.method, target, 11);
    req.set(http::field::host, "127.0.0.1");
    if (!o.contentType.empty()) req.set(http::field::content_type, o.contentType);
    if (!o.token.empty()) req.set("X-Pellwin-Token", o.token);
    if (!o.origin.empty()) req.set(http::field::origin, o.origin);
    if (o.upgrade) {
        req.set(http::field::connection, "Upgrade");
        req.set(http::field::upgrade, "websocket");
        req.set(http::field::sec_websocket_version, "13");
        req.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
    }
    req.body() = body;
    req.prepare_payload();
    http::write(s, req);
    beast::flat_buffer buf;
    http::response<http::string_body> res;
    http::read(s, buf, res);
    Reply r;
    r.status = res.result_int();
    r.body = res.body();
    r.json = fake_http::parseJson(r.body);
    return r;
}

std::string api(const std::string& route) { return "/v3/useragent/" + route; }

const std::string kSessionBody =
    R"({"country_code":"86","user":"u1","pass":"p","client_id":"c","client_seckey":"k","iotgw":"i","glbs":"g"})";

std::string createSession(int port, const PostOptions& o = {}) {
    Reply r = post(port, api("createsession"), kSessionBody, o);
    if (!r.json || r.result() != 0) return {};
    auto body = r.json->FindMember("body");
    return body == r.json->MemberEnd() ? std::string() : fake_http::stringMember(body->value, "session_id");
}

TEST(FakeAgentChecks, TokenOriginAndContentTypeComeBeforeAnyRoute) {
    FakeAgent agent({"127.0.0.1", 0, "tok-123"});
    ASSERT_TRUE(agent.start());
    const std::string typeRefusal = R"({"body":"","errorMsg":"body must be application/json","reqid":"","result":32})";
    struct Row {
        const char* name;
        std::string target;
        PostOptions options;
        int status;
        std::string reply;
    };
    const Row rows[] = {
        {"no token", api("createsession"), {"", "", "application/json"}, 401, kTokenRefusal},
        {"wrong token", api("createsession"), {"tok-124", "", "application/json"}, 401, kTokenRefusal},
        {"token prefix", api("createsession"), {"tok-12", "", "application/json"}, 401, kTokenRefusal},
        {"token in another case", api("createsession"), {"TOK-123", "", "application/json"}, 401, kTokenRefusal},
        {"no token, unknown path", api("nosuchroute"), {"", "", "application/json"}, 401, kTokenRefusal},
        {"foreign origin", api("createsession"), {"tok-123", "http://evil.example", "application/json"}, 403,
         kOriginRefusal},
        {"form post", api("createsession"), {"tok-123", "", "application/x-www-form-urlencoded"}, 415, typeRefusal},
        {"no content type", api("createsession"), {"tok-123", "", ""}, 415, typeRefusal},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reply r = post(agent.port(), row.target, kSessionBody, row.options);
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(r.body, row.reply);
    }
    EXPECT_TRUE(agent.sessions().empty());
    for (const auto& rec : agent.requests()) EXPECT_FALSE(rec.routeRan);

    Reply ok = post(agent.port(), api("createsession"), kSessionBody, {"tok-123", "http://origin"});
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.result(), 0);
    EXPECT_EQ(ok.keys(), kEnvelopeKeys);
    EXPECT_TRUE(ok.bodyIsObject());
    EXPECT_EQ(fake_http::jsonString(ok.json, "errorMsg"), "");
    EXPECT_EQ(fake_http::jsonString(ok.json, "reqid"), "");
    EXPECT_EQ(agent.sessions().size(), 1u);
}

TEST(FakeAgentChecks, RoutePreChecks) {
    FakeAgent agent;
    ASSERT_TRUE(agent.start());
    const std::string sid = createSession(agent.port());
    ASSERT_FALSE(sid.empty());
    const std::string s = R"("session_id":")" + sid + R"(")";
    struct Row {
        const char* route;
        std::string body;
        int result;
    };
    const Row rows[] = {
        {"connvideoplay", "{not json", 32},
        {"connvideoplay", "[1,2]", 32},
        {"createsession", R"({"user":"u","pass":"p"})", 104},
        {"createsession", R"({"country_code":"86","user":"u","pass":"p"})", 104},
        {"opendevice", R"({"session_id":"","did":"d1"})", 104},
        {"opendevice", "{" + s + "}", 104},
        {"opendevice", R"({"session_id":"nope","did":"d1"})", 120},
        {"connvideoplay", "{" + s + R"(,"did":"d1","channel":0})", 15100},
        {"closedevice", "{" + s + R"(,"did":"d1"})", 15100},
        {"writeavdata", "{" + s + "}", 104},
        {"writeavdata", "{" + s + R"(,"av":{"did":"d1"}})", 15100},
        {"destroyedsession", R"({"session_id":"nope"})", 120},
        {"opendevice", "{" + s + R"(,"did":"d1"})", 0},
        {"connvideoplay", "{" + s + R"(,"did":"d1","channel":0})", 0},
        {"writeavdata", "{" + s + R"(,"av":{"did":"d1"}})", 0},
        {"closedevice", "{" + s + R"(,"did":"d1"})", 0},
        {"connvideoplay", "{" + s + R"(,"did":"d1","channel":0})", 15100},
        {"destroyedsession", "{" + s + "}", 0},
        {"connvideoplay", "{" + s + R"(,"did":"d1","channel":0})", 120},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.route) + " " + row.body);
        Reply r = post(agent.port(), api(row.route), row.body);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.result(), row.result);
        EXPECT_EQ(r.keys(), kEnvelopeKeys);
        EXPECT_EQ(fake_http::jsonString(r.json, "reqid"), "");
        if (row.result == 0) {
            EXPECT_TRUE(r.bodyIsObject());
            EXPECT_EQ(fake_http::jsonString(r.json, "errorMsg"), "");
        } else {
            EXPECT_TRUE(r.bodyIsEmptyText());
            EXPECT_NE(fake_http::jsonString(r.json, "errorMsg"), "");
        }
    }
    EXPECT_EQ(post(agent.port(), api("nosuchroute"), "{}").status, 404);
    Reply get = post(agent.port(), api("opendevice"), "{}", {"", "", "application/json", http::verb::get});
    EXPECT_EQ(get.status, 405);
    EXPECT_EQ(get.body, R"({"body":"","errorMsg":"POST only","reqid":"","result":102})");
}

TEST(FakeAgentScripts, OneShotBeforeStandingAndEveryMode) {
    FakeAgent agent;
    ASSERT_TRUE(agent.start());
    const std::string sid = createSession(agent.port());
    const std::string open = R"({"session_id":")" + sid + R"(","did":"d1"})";

    fake_agent::RouteScript refused;
    refused.result = 99;
    agent.script("opendevice", refused);
    fake_agent::RouteScript once;
    once.result = 49;
    // A failure carries no body, whatever the script gives; markup in texts
    // goes out escaped.
    once.errorMsg = "<a&b>";
    once.body = R"({"localip":"10.0.0.9"})";
    agent.scriptOnce("opendevice", once);
    EXPECT_EQ(post(agent.port(), api("opendevice"), open).body,
              R"({"body":"","errorMsg":"\u003ca\u0026b\u003e","reqid":"","result":49})");
    EXPECT_EQ(post(agent.port(), api("opendevice"), open).result(), 99);

    fake_agent::RouteScript s;
    s.mode = fake_agent::ReplyMode::NonJson;
    s.raw = "<html>";
    agent.scriptOnce("opendevice", s);
    EXPECT_EQ(post(agent.port(), api("opendevice"), open).body, "<html>");
    s.mode = fake_agent::ReplyMode::NoResult;
    agent.scriptOnce("opendevice", s);
    Reply noResult = post(agent.port(), api("opendevice"), open);
    ASSERT_TRUE(noResult.json);
    EXPECT_EQ(noResult.keys(), (std::vector<std::string>{"body", "errorMsg", "reqid"}));
    s.mode = fake_agent::ReplyMode::ResultAsString;
    s.result = 7;
    agent.scriptOnce("opendevice", s);
    Reply asString = post(agent.port(), api("opendevice"), open);
    ASSERT_TRUE(asString.json);
    EXPECT_EQ(asString.keys(), kEnvelopeKeys);
    EXPECT_TRUE((*asString.json)["result"].IsString());
    EXPECT_TRUE(asString.bodyIsEmptyText());
    s.mode = fake_agent::ReplyMode::HttpStatus;
    s.httpStatus = 500;
    s.result = 50;
    s.errorMsg = "agent fault";
    agent.scriptOnce("opendevice", s);
    Reply status = post(agent.port(), api("opendevice"), open);
    EXPECT_EQ(status.status, 500);
    EXPECT_EQ(status.body, R"({"body":"","errorMsg":"agent fault","reqid":"","result":50})");

    agent.clearScripts();
    fake_agent::RouteScript body;
    body.body = R"({"localip":"10.0.0.9","note":"<&>"})";
    agent.scriptOnce("opendevice", body);
    Reply r = post(agent.port(), api("opendevice"), open);
    EXPECT_EQ(r.body,
              R"({"body":{"localip":"10.0.0.9","note":"\u003c\u0026\u003e"},"errorMsg":"","reqid":"","result":0})");
    EXPECT_EQ(fake_http::stringMember((*r.json)["body"], "note"), "<&>");
}

TEST(FakeAgentSessions, SameUserReplacesTheSession) {
    FakeAgent agent;
    ASSERT_TRUE(agent.start());
    const std::string first = createSession(agent.port());
    const std::string second = createSession(agent.port());
    ASSERT_FALSE(first.empty());
    ASSERT_NE(first, second);
    EXPECT_FALSE(agent.hasSession(first));
    EXPECT_TRUE(agent.hasSession(second));
}

struct WsClient {
    asio::io_context io;
    websocket::stream<beast::tcp_stream> ws{io};

    // True when the upgrade was accepted.
    bool open(int port, const std::string& token, const std::string& origin) {
        beast::get_lowest_layer(ws).connect(
            tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
        ws.set_option(websocket::stream_base::decorator([token, origin](websocket::request_type& req) {
            if (!token.empty()) req.set("X-Pellwin-Token", token);
            if (!origin.empty()) req.set(http::field::origin, origin);
        }));
        beast::error_code ec;
        ws.handshake("127.0.0.1", "/ws/pellora", ec);
        return !ec;
    }
    void send(const std::string& text) {
        ws.binary(true);
        ws.write(asio::buffer(text));
    }
    std::string read() {
        beast::flat_buffer buf;
        ws.read(buf);
        return beast::buffers_to_string(buf.data());
    }
};

TEST(FakeAgentWebSocket, UpgradeChecks) {
    FakeAgent agent({"127.0.0.1", 0, "tok"});
    ASSERT_TRUE(agent.start());
    struct Row {
        const char* token;
        const char* origin;
        int status;
        std::string reply;  // the refusal's body
    };
    const Row rows[] = {{"", "", 401, kTokenRefusal},
                        {"bad", "", 401, kTokenRefusal},
                        {"tok", "http://evil", 403, kOriginRefusal},
                        {"tok", "", 101, ""},
                        {"tok", "http://origin", 101, ""}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.token) + " " + row.origin);
        if (row.status != 101) {
            // The WebSocket client keeps a refusal's body to itself.
            Reply refused = post(agent.port(), "/ws/pellora", "", {row.token, row.origin, "", http::verb::get, true});
            EXPECT_EQ(refused.status, row.status);
            EXPECT_EQ(refused.body, row.reply);
        }
        WsClient c;
        EXPECT_EQ(c.open(agent.port(), row.token, row.origin), row.status == 101);
        ASSERT_FALSE(agent.upgrades().empty());
        EXPECT_EQ(agent.upgrades().back().status, row.status);
        EXPECT_EQ(agent.upgrades().back().accepted, row.status == 101);
    }
    EXPECT_EQ(agent.upgrades().back().headers["origin"], "http://origin");
}

TEST(FakeAgentWebSocket, BindPingAndIotAnswer) {
    FakeAgent agent;
    ASSERT_TRUE(agent.start());
    const std::string sid = agent.openSession("u1");
    WsClient c;
    ASSERT_TRUE(c.open(agent.port(), "", ""));
    // Not bound yet: pushes to the session reach nobody.
    EXPECT_EQ(agent.pushCloseConn(sid, "d1"), 0);
    c.send(R"({"session_id":")" + sid + R"("})");
    c.send(R"({"method":"Ping","session_id":")" + sid + R"("})");
    EXPECT_EQ(fake_http::stringMember(*fake_http::parseJson(c.read()), "method"), "Ping");
    ASSERT_TRUE(agent.waitFor([&] { return agent.pings().size() == 1; }, 5000));
    EXPECT_EQ(agent.pings()[0].sessionId, sid);

    EXPECT_EQ(agent.pushIotCommand(sid, 77, R"({"t":0,"did":"d1","cmds":[]})"), 1);
    const std::string pushed = c.read();
    auto msg = fake_http::parseJson(pushed);
    ASSERT_TRUE(msg);
    EXPECT_EQ((*msg)["callid"].GetUint64(), 77u);
    // A wrong callid is no answer; the right one is.
    c.send(R"({"session_id":")" + sid + R"(","method":"ConnQeiotCmdCB","callid":78,"body":{"did":"d1"}})");
    c.send(R"({"session_id":")" + sid + R"(","method":"ConnQeiotCmdCB","callid":77,"body":{"did":"d1"}})");
    ASSERT_TRUE(agent.waitFor([&] { return !agent.iotCommands().empty() && agent.iotCommands()[0].finished; }, 5000));
    EXPECT_TRUE(agent.iotCommands()[0].answered);

    // t 1 is not waited for.
    agent.pushIotCommand(sid, 79, R"({"t":1,"did":"d1"})");
    c.read();
    auto iot = agent.iotCommands();
    ASSERT_EQ(iot.size(), 2u);
    EXPECT_FALSE(iot[1].waited);

    EXPECT_EQ(agent.dropWebSocket(sid), 1);
    ASSERT_TRUE(agent.waitFor([&] { return !agent.hasSession(sid); }, 5000));
}

TEST(FakeAgentWebSocket, UnansweredIotCommandIsGivenUpAfterTwoSeconds) {
    FakeAgent agent;
    ASSERT_TRUE(agent.start());
    const std::string sid = agent.openSession("u1");
    WsClient c;
    ASSERT_TRUE(c.open(agent.port(), "", ""));
    c.send(R"({"session_id":")" + sid + R"("})");
    ASSERT_TRUE(agent.waitFor([&] { return agent.wsMessages().size() == 1; }, 5000));
    ASSERT_EQ(agent.pushIotCommand(sid, 5, R"({"t":0,"did":"d1"})"), 1);
    ASSERT_TRUE(agent.waitFor([&] { return agent.iotCommands()[0].finished; }, 5000));
    auto rec = agent.iotCommands()[0];
    EXPECT_FALSE(rec.answered);
    EXPECT_GE(std::chrono::steady_clock::now() - rec.sentAt, std::chrono::milliseconds(1900));
}

TEST(FakeAgentCameras, KeepWhatTheCommandsDrive) {
    FakeAgent agent;
    ASSERT_TRUE(agent.start());
    const std::string sid = createSession(agent.port());
    const std::string head = R"({"session_id":")" + sid + R"(","did":"d1","channel":1)";
    ASSERT_EQ(post(agent.port(), api("opendevice"), head + "}").result(), 0);
    for (const char* route : {"connvideoplay", "connaudioplay", "conntalkbackplay"})
        ASSERT_EQ(post(agent.port(), api(route), head + "}").result(), 0) << route;
    EXPECT_EQ(agent.camera("d1").video, std::set<int>{1});
    EXPECT_EQ(agent.camera("d1").talk, std::set<int>{1});
    ASSERT_EQ(post(agent.port(), api("connaudiopause"), head + "}").result(), 0);
    EXPECT_TRUE(agent.camera("d1").audio.empty());

    // Presets: added by name, listed, called and deleted by id.
    ASSERT_EQ(post(agent.port(), api("connpspadd"), head + R"(,"psp_name":"3","is_def":true,"psp_id":-1})").result(), 0);
    Reply list = post(agent.port(), api("connpsplist"), head + "}");
    ASSERT_TRUE(list.json);
    const auto& psps = (*list.json)["body"]["psps"];
    ASSERT_EQ(psps.Size(), 1u);
    EXPECT_EQ(fake_http::stringMember(psps[0], "psp_name"), "3");
    const int id = psps[0]["psp_id"].GetInt();
    EXPECT_EQ(post(agent.port(), api("connpspcall"), head + R"(,"psp_id":)" + std::to_string(id) + "}").result(), 0);
    EXPECT_EQ(agent.camera("d1").lastCalledPreset, id);
    EXPECT_EQ(post(agent.port(), api("connpspdel"), head + R"(,"psp_id":)" + std::to_string(id) + "}").result(), 0);
    EXPECT_EQ(post(agent.port(), api("connpspdel"), head + R"(,"psp_id":)" + std::to_string(id) + "}").result(), 49);

    // Recordings, page by page; the start keeps all 17 digits.
    std::vector<fake_agent::RecordingSpan> spans;
    for (int i = 0; i < 5; ++i) spans.push_back({"2024010203040500" + std::to_string(i), 10 + i});
    agent.setRecordings("d1", spans);
    Reply page = post(agent.port(), api("connhistorydaylist"), head + R"(,"page":2,"page_size":3})");
    ASSERT_TRUE(page.json);
    EXPECT_EQ((*page.json)["body"]["total"].GetInt(), 5);
    const auto& range = (*page.json)["body"]["history_range"];
    ASSERT_EQ(range.Size(), 2u);
    EXPECT_EQ(range[0]["start_time"].GetUint64(), 20240102030405003ull);
    EXPECT_EQ(range[1]["length"].GetInt(), 14);
    agent.setHistoryDays("d1", {2, 9});
    Reply days = post(agent.port(), api("connhistorydays"), head + R"(,"year":2024,"month":1})");
    ASSERT_TRUE(days.json);
    EXPECT_EQ((*days.json)["body"]["days"].Size(), 2u);

    // Playback: the last start, and pauses stop the pushes.
    ASSERT_EQ(post(agent.port(), api("connhistoryplay"), head + R"(,"file_id":0,"start_time":20240102030405006})").result(),
              0);
    EXPECT_EQ(agent.camera("d1").lastPlayStart, 20240102030405006LL);
    EXPECT_EQ(agent.camera("d1").playing, std::set<int>{1});
    ASSERT_EQ(post(agent.port(), api("connhistorypause"), head + R"(,"file_id":1})").result(), 0);
    EXPECT_TRUE(agent.camera("d1").playing.empty());
}

}  // namespace
