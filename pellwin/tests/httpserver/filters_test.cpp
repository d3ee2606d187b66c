// The reply envelope's bytes, the filters every request passes, and the
// HTTP front end's settings with its not-found page.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/global/conf.h"
#include "http_client.h"
#include "httpserver/envelope.h"
#include "httpserver/filters.h"
#include "httpserver/server.h"
#include "lowutil/boundedtext.h"
#include "micro/rpcmultiserv/confhttp.h"
#include "ostrel/settings.h"
#include "support/log_capture.h"

namespace pellwin::httpserver {
namespace {

using testsupport::Answer;
using testsupport::HttpClient;

// Whole strings are compared, so field order, spacing and escapes all count. The last argument
// chooses between one line and an indented form.
TEST(ReplyEnvelope, GoldenBytes) {
    EXPECT_EQ(FailureEnvelope(201, "token check failed", true),
              R"({"body":"","errorMsg":"token check failed","reqid":"","result":201})");
    EXPECT_EQ(FailureEnvelope(201, "token check failed", false),
              "{\n  \"body\": \"\",\n  \"errorMsg\": \"token check failed\",\n  \"reqid\": \"\",\n  \"result\": 201\n}");
    // The body is passed through as text. 9007199254740993 is 2^53 + 1, which a double can't hold,
    // so a detour through floating point would show as ...992.
    EXPECT_EQ(ReplyEnvelope(Reply{0, "", std::string(R"({"session_id":"s-1","n":9007199254740993})")}, true),
              R"({"body":{"session_id":"s-1","n":9007199254740993},"errorMsg":"","reqid":"","result":0})");
    // A success without a body gives null, while a failure gives an empty string; clients can tell
    // the two apart.
    EXPECT_EQ(ReplyEnvelope(Reply{0, "", std::nullopt}, true), R"({"body":null,"errorMsg":"","reqid":"","result":0})");
    EXPECT_EQ(FailureEnvelope(102, "<a&b>", true),
              R"({"body":"","errorMsg":"\u003ca\u0026b\u003e","reqid":"","result":102})");
    EXPECT_EQ(ReplyEnvelope(Reply{7, "bad", std::string(R"({"x":1})")}, true),
              R"({"body":"","errorMsg":"bad","reqid":"","result":7})")
        << "no body on failure";
}

// The two methods answer differently, an envelope for POST and plain "pong" for GET, so the body
// shows which one ran.
class Ping : public Controller {
public:
    void Post() override {
        Ctx->Resp.SetHeader("Content-Type", kEnvelopeContentType);
        Ctx->Resp.Write(ReplyEnvelope(Reply{0, "", std::string("{}")}, true));
    }
    void Get() override { Ctx->Resp.Write("pong"); }
};

struct FilterFixture : ::testing::Test {
    // Sets up routes, filters and the 404 page, then starts the server. An empty token turns the
    // token check off, and an empty cors list allows no origin across sites.
    void start(const std::string& token, std::vector<std::string> cors = {}) {
        Settings s;
        // Port 0 lets the system choose a free one, so the tests ask the server for the port after
        // the start.
        s.HTTPPort = 0;
        server = std::make_unique<Server>(s);
        server->Routes().Add("/v3/useragent/ping", Make<Ping>());
        // A route of its own credential: "key=good" in the query, for GET.
        server->Routes().Add("/v3/useragent/own/:id", Make<Ping>(), "",
                             {"GET", [](const Request& r) -> std::optional<CredentialRefusal> {
                                  // nullopt accepts the request. A refusal brings its own HTTP
                                  // status, result and text, here 200, 102 and "bad key", and
                                  // these replace the token check's 401.
                                  if (r.Query("key") == "good") return std::nullopt;
                                  return CredentialRefusal{200, 102, "bad key"};
                              }});
        server->InsertFilter(OriginRule("http://origin", cors, true));
        // The check asks the server whether the route has a credential of its own. The server
        // holds this filter, so a bare pointer is captured; it stays valid as long as the server
        // that uses it.
        server->InsertFilter(TokenCheck(token, true, [srv = server.get()](const Request& r) {
            return srv->OwnCredentialOf(r);
        }));
        server->InsertFilter(Cors(cors));
        server->SetErrorHandler(404, rpcmultiserv::pageNotFound);
        ASSERT_TRUE(server->Start().ok());
    }
    // The server is still null if a test ends before start was called.
    void TearDown() override {
        if (server) server->Stop();
    }
    std::unique_ptr<Server> server;
};

// Token and origin are varied one at a time, so each refusal has a single cause: 401 with result
// 201 for the token, 403 with result 102 for the origin.
TEST_F(FilterFixture, OriginAndToken) {
    const std::string token = "0123456789abcdef0123456789abcdef";
    start(token);
    const std::string refused = R"({"body":"","errorMsg":"token check failed","reqid":"","result":201})";
    // The near misses rule out a loose comparison: a change in the last of 32 characters, the
    // first 16 alone, and the same letters in upper case. The unknown path gets 401 and not 404,
    // so a caller without the token can't find out which paths exist.
    struct Case {
        const char* name;
        testsupport::Headers headers;
        const char* target;
        int status;
        std::string body;
    } cases[] = {
        {"right token", {{kTokenHeader, token}}, "/v3/useragent/ping", 200,
         R"({"body":{},"errorMsg":"","reqid":"","result":0})"},
        {"client origin", {{kTokenHeader, token}, {"Origin", "http://origin"}}, "/v3/useragent/ping", 200,
         R"({"body":{},"errorMsg":"","reqid":"","result":0})"},
        {"no token", {}, "/v3/useragent/ping", 401, refused},
        {"one character off", {{kTokenHeader, token.substr(0, 31) + "0"}}, "/v3/useragent/ping", 401, refused},
        {"a prefix", {{kTokenHeader, token.substr(0, 16)}}, "/v3/useragent/ping", 401, refused},
        {"another case", {{kTokenHeader, "0123456789ABCDEF0123456789ABCDEF"}}, "/v3/useragent/ping", 401, refused},
        {"unknown path, no token", {}, "/nowhere", 401, refused},
        {"foreign origin", {{kTokenHeader, token}, {"Origin", "http://evil.example"}}, "/v3/useragent/ping", 403,
         R"({"body":"","errorMsg":"origin not allowed","reqid":"","result":102})"},
    };
    for (const auto& k : cases) {
        // A refusal before the body ends its connection: a new one per case.
        HttpClient c(server->HTTPPort());
        Answer a = c.Call("POST", k.target, k.headers, "{}");
        EXPECT_EQ(a.status, k.status) << k.name;
        EXPECT_EQ(a.body, k.body) << k.name;
        // The cors list is empty in this test, so even the accepted client origin gets no CORS
        // header.
        EXPECT_FALSE(a.has("access-control-allow-origin")) << k.name;
    }

    // The WebSocket upgrade passes the same rule.
    HttpClient raw(server->HTTPPort());
    // Sent as raw text, so that the upgrade headers go out as written. The token is right and no
    // route is registered for this path; a 403 instead of a 404 shows that the origin is judged
    // before the route is looked up.
    const std::string reply = raw.Raw(
        "GET /v3/useragent/ws HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\nOrigin: http://evil.example\r\n"
        "X-Pellwin-Token: " + token + "\r\n\r\n");
    // rfind from position 0 tests only the beginning of the reply, that is, the status line.
    EXPECT_EQ(reply.rfind("HTTP/1.1 403", 0), 0u) << reply;
    EXPECT_NE(reply.find("origin not allowed"), std::string::npos);
}

// A route that carries its own credential is judged by it alone, with or
// without the token; every other request still needs the token.
TEST_F(FilterFixture, ARouteOfItsOwnCredentialIsCheckedByItAlone) {
    const std::string token = "0123456789abcdef0123456789abcdef";
    start(token);
    const std::string refusedToken = R"({"body":"","errorMsg":"token check failed","reqid":"","result":201})";
    // A bad key is answered with status 200, as the route's own refusal asks; the failure shows
    // only in result 102.
    const std::string badKey = R"({"body":"","errorMsg":"bad key","reqid":"","result":102})";
    // The exemption covers exactly the registered method and path. POST on the same path, one more
    // path segment, or another route with the same key all fall back to the token and get 401.
    struct Case {
        const char* name;
        const char* method;
        const char* target;
        testsupport::Headers headers;
        int status;
        std::string body;
    } cases[] = {
        {"good key, no token", "GET", "/v3/useragent/own/1?key=good", {}, 200, "pong"},
        {"good key, wrong token", "GET", "/v3/useragent/own/1?key=good", {{kTokenHeader, "x"}}, 200, "pong"},
        {"bad key, no token", "GET", "/v3/useragent/own/1?key=bad", {}, 200, badKey},
        {"bad key, right token", "GET", "/v3/useragent/own/1?key=bad", {{kTokenHeader, token}}, 200, badKey},
        {"no key", "GET", "/v3/useragent/own/1", {}, 200, badKey},
        {"another method", "POST", "/v3/useragent/own/1?key=good", {}, 401, refusedToken},
        {"a deeper path", "GET", "/v3/useragent/own/1/2?key=good", {}, 401, refusedToken},
        {"another route with the key", "GET", "/v3/useragent/ping?key=good", {}, 401, refusedToken},
    };
    for (const auto& k : cases) {
        HttpClient c(server->HTTPPort());
        // Method and target come from the row, and the key is part of the target, so it reaches
        // the check through the query and not through a header.
        Answer a = c.Call(k.method, k.target, k.headers, "");
        EXPECT_EQ(a.status, k.status) << k.name;
        EXPECT_EQ(a.body, k.body) << k.name;
    }
}

// The same request without a token gets 401 when one is configured; here it passes.
TEST_F(FilterFixture, NoTokenConfiguredChecksNothing) {
    start("");
    HttpClient c(server->HTTPPort());
    EXPECT_EQ(c.Call("POST", "/v3/useragent/ping", {}, "{}").status, 200);
}

// The token check is off, so what differs between these answers comes from the origin and the
// preflight headers alone.
TEST_F(FilterFixture, CorsOnlyForListedOrigins) {
    start("", {"http://app.example"});
    HttpClient c(server->HTTPPort());
    const testsupport::Headers listed = {{"Origin", "http://app.example"}};

    // Sends a preflight from the listed origin. An empty second argument leaves the
    // Access-Control-Request-Headers line out, rather than sending it empty.
    auto preflight = [&](const std::string& method, const std::string& headers) {
        testsupport::Headers h = listed;
        h.emplace_back("Access-Control-Request-Method", method);
        if (!headers.empty()) h.emplace_back("Access-Control-Request-Headers", headers);
        return c.Call("OPTIONS", "/v3/useragent/ping", h);
    };
    // PATCH is not among the allowed methods. The answer is still 200 and names the origin, but
    // without the list of methods a browser won't send the real request.
    Answer a = preflight("PATCH", "");
    EXPECT_EQ(a.status, 200);
    EXPECT_FALSE(a.has("access-control-allow-methods"));
    EXPECT_EQ(a.header("access-control-allow-origin"), "http://app.example");
    EXPECT_EQ(a.header("access-control-allow-credentials"), "true");
    EXPECT_FALSE(a.has("access-control-max-age"));
    // Of the headers asked for, only the allowed ones are named in the answer: "content-type,
    // x-custom" comes back as "content-type".
    a = preflight("POST", "content-type, x-custom");
    EXPECT_EQ(a.header("access-control-allow-methods"), "GET,POST,PUT,DELETE,OPTIONS");
    EXPECT_EQ(a.header("access-control-allow-headers"), "content-type");
    EXPECT_EQ(a.header("access-control-expose-headers"),
              "Content-Length,Access-Control-Allow-Origin,Access-Control-Allow-Headers,Content-Type");

    // An ordinary request gets the full list of allowed headers, where the preflight got just
    // those it had asked for.
    a = c.Call("POST", "/v3/useragent/ping", listed, "{}");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.header("access-control-allow-origin"), "http://app.example");
    EXPECT_EQ(a.header("access-control-allow-headers"),
              "Origin,Authorization,Access-Control-Allow-Origin,Access-Control-Allow-Headers,Content-Type");
    a = c.Call("POST", "/nowhere", listed, "{}");
    EXPECT_EQ(a.status, 404);
    EXPECT_EQ(a.header("access-control-allow-origin"), "http://app.example") << "the 404 keeps the CORS headers";

    // The origin rule accepts this origin, hence the 200, but it isn't in the cors list. The two
    // lists are separate: being let in doesn't bring CORS headers.
    a = c.Call("POST", "/v3/useragent/ping", {{"Origin", "http://origin"}}, "{}");
    EXPECT_EQ(a.status, 200);
    // Goes by the prefix, so an Access-Control header that no other test mentions is caught as
    // well.
    for (const auto& [name, value] : a.headers) EXPECT_EQ(name.rfind("access-control-", 0), std::string::npos) << name;
}

// confHTTP is tested on servers of its own. The global configuration is shared by the whole
// process, so it is reset before and after each test and no test sees another's values.
class ConfHTTP : public ::testing::Test {
protected:
    void SetUp() override { global::PrivateConf = global::PrivateConfig{}; }
    void TearDown() override {
        // Only a test that keeps its server in the member needs stopping here; the others use a
        // local one that isn't started.
        if (server) server->Stop();
        global::PrivateConf = global::PrivateConfig{};
    }
    std::unique_ptr<Server> server;
};

// A zero port means "not set" and leaves 8080 or 10443 in place. A certificate file counts only
// together with an HTTPS port: the third row names "/c.pem" but no port, and the file is left out.
TEST_F(ConfHTTP, SettingsAreAppliedInOrder) {
    struct Case {
        const char* name;
        svc::HTTPConf conf;
        int httpPort, httpsPort;
        std::string cert;
    };
    svc::HTTPConf zero;
    svc::HTTPConf ports;
    ports.HttpPort = 9001;
    ports.HttpsPort = 9443;
    ports.HttpsCertfile = "/c.pem";
    ports.HttpsKeyfile = "/k.pem";
    svc::HTTPConf certWithoutPort;
    certWithoutPort.HttpsCertfile = "/c.pem";
    const Case cases[] = {{"zero ports keep the defaults", zero, 8080, 10443, ""},
                          {"ports and files", ports, 9001, 9443, "/c.pem"},
                          {"files only with the port", certWithoutPort, 8080, 10443, ""}};
    for (const auto& k : cases) {
        // A new server for each row, so a port set by one row can't pass for the default in the
        // next. It isn't started; only its settings are read.
        Server s{Settings{}};
        rpcmultiserv::confHTTP(s, k.conf);
        EXPECT_EQ(s.Conf().HTTPPort, k.httpPort) << k.name;
        EXPECT_EQ(s.Conf().HTTPSPort, k.httpsPort) << k.name;
        EXPECT_EQ(s.Conf().HTTPSCertFile, k.cert) << k.name;
        // The address stays on loopback in all the rows, whatever is configured for the ports.
        EXPECT_EQ(s.Conf().HTTPAddr, "127.0.0.1") << k.name;
    }
}

// The listeners' flood bounds come from the deployment's settings file; 0
// or less there keeps the built-in bound.
TEST_F(ConfHTTP, FloodBoundsComeFromTheSettings) {
    // The first three values are text as it stands in the settings file, the last three the
    // numbers expected after confHTTP.
    struct Row {
        const char* name;
        const char* maxConnections;
        const char* headerMs;
        const char* logBytes;
        size_t wantConnections;
        long long wantHeaderMs;
        size_t wantLogBytes;
    };
    // The first row passes its values through. In the second, "0", "-3" and "0" are all out of
    // range and give the built-in 256 connections, 5000 ms and 1024 bytes.
    const Row rows[] = {{"set", "40", "1500", "300", 40, 1500, 300},
                        {"zero and below keep the defaults", "0", "-3", "0", 256, 5000, 1024}};
    // The log limit belongs to the process and not to a server, so it is kept here and put back at
    // the end for the tests that follow.
    const size_t logBytesBefore = lowutil::LogValueBytes();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // mkstemp writes the real name over the X's, so this has to be a writable array, made anew
        // for each row.
        char path[] = "/tmp/pellwin-confhttp-XXXXXX";
        const int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        close(fd);
        {
            // The stream lives in a block of its own, so it is closed and its text written out
            // before the settings are read.
            std::ofstream out(path);
            out << "http_max_connections = " << r.maxConnections << "\n"
                << "http_header_timeout_ms = " << r.headerMs << "\n"
                << "agent_log_value_bytes = " << r.logBytes << "\n";
        }
        // The order matters: the variable must name the file before the reload, and the file may
        // be removed only after it.
        setenv("OSTREL_SETTINGS_FILE", path, 1);
        ostrel::settings::reloadGlobal();
        unlink(path);
        // Puts the limit back to the built-in value first. Otherwise the second row, which expects
        // the value to be left alone, would find the 300 set by the first.
        lowutil::SetLogValueBytes(1024);
        Server s{Settings{}};
        rpcmultiserv::confHTTP(s, svc::HTTPConf{});
        EXPECT_EQ(s.Conf().MaxConnections, r.wantConnections);
        EXPECT_EQ(s.Conf().HeaderTimeout.count(), r.wantHeaderMs);
        EXPECT_EQ(lowutil::LogValueBytes(), r.wantLogBytes);
    }
    // The variable goes first and the reload follows, so the last row's values don't stay in the
    // global settings.
    unsetenv("OSTREL_SETTINGS_FILE");
    ostrel::settings::reloadGlobal();
    lowutil::SetLogValueBytes(logBytesBefore);
}

TEST_F(ConfHTTP, NotFoundPageStaticFolderAndTheirLines) {
    // The capture has to exist before confHTTP runs, because the lines checked first are written
    // there.
    testsupport::LogCapture logs;
    svc::HTTPConf c;
    c.Runmode = "prod";
    c.Http = true;
    c.StaticUri = "/static";
    c.StaticLocaldir = "/nonexistent/folder";
    server = std::make_unique<Server>(Settings{});
    rpcmultiserv::confHTTP(*server, c);
    // The folder doesn't exist, so static files are switched off with a debug line and the setup
    // carries on to its end.
    EXPECT_TRUE(logs.Has("static: disable, uri: /static, localDir: /nonexistent/folder.", "debug"));
    EXPECT_TRUE(logs.Has("confHTTP End.", "debug"));
    // Set after confHTTP, which leaves the default 8080 when no port is configured, and before
    // Start, which opens the port.
    server->Conf().HTTPPort = 0;
    rpcmultiserv::SetMsg404("");
    ASSERT_TRUE(server->Start().ok());
    HttpClient client(server->HTTPPort());
    // Three headers that carry credentials and a harmless one, to see below which of them reach
    // the log.
    Answer a = client.Call("GET", "/missing", {{"Authorization", "Basic c2VjcmV0"}, {"Cookie", "sid=cookie-secret"},
                                               {kTokenHeader, "tok-secret"}, {"X-Seen", "visible"}});
    EXPECT_EQ(a.status, 404);
    EXPECT_EQ(a.body, "<font color=red>您访问的页面不存在！</font></b>") << "an empty text keeps the built-in one";
    EXPECT_FALSE(a.has("content-type"));
    // The new text shows up in the next answer of the running server, without a restart.
    rpcmultiserv::SetMsg404("gone");
    EXPECT_EQ(client.Call("POST", "/missing", {}, "{}").body, "<font color=red>gone</font></b>");

    EXPECT_TRUE(logs.Has("fcgi env: map[].", "debug"));
    // Guards the loop below: if no "PageNotFound." line were logged, the checks for secrets would
    // pass without having looked at anything.
    bool seen = false;
    for (const auto& line : logs.RawLines()) {
        if (line.find("PageNotFound.") == std::string::npos) continue;
        seen = seen || line.find("\"X-Seen\":\"visible\"") != std::string::npos;
        // Searches for the values and not the header names, so a line may still name a header as
        // long as its content is left out.
        for (const char* secret : {"c2VjcmV0", "cookie-secret", "tok-secret"})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
    EXPECT_TRUE(seen) << "other headers are kept";
}

}  // namespace
}  // namespace pellwin::httpserver
