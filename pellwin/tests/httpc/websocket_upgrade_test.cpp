// The upgrade of "/ws/pellora": the server's filters decide before any
// handshake, the library answers a broken one, and a refused connection
// leaves no descriptor behind.
#include <dirent.h>

#include "httpc/websocket_fixture.h"
#include "httpserver/http_client.h"

namespace pellwin::testsupport {
namespace {

using namespace std::chrono_literals;
using ostrel::testsupport::waitUntil;

int openDescriptors() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d)) ++n;
        ::closedir(d);
    }
    return n;
}

TEST_F(WebsocketEndpoint, OriginRuleDecidesTheUpgrade) {
    struct Case {
        const char* origin;  // empty: none sent
        int status;
    } cases[] = {
        {"", 101},
        {"http://origin", 101},
        {"http://allowed.example", 101},
        {"https://evil.example", 403},
        {"http://origin.evil.example", 403},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.origin);
        WsClient::Options o;
        if (*c.origin) o.headers.emplace_back("Origin", c.origin);
        const int conns = logs_.Count("HandleWebsocketController, new conn.");
        auto client = Connect(o);
        EXPECT_EQ(client->Status(), c.status);
        EXPECT_EQ(client->Open(), c.status == 101);
        if (c.status == 101) {
            EXPECT_TRUE(logs_.WaitFor("HandleWebsocketController, new conn.", 20s, conns + 1));
            // The socket is served: an unknown session's ping is answered.
            EXPECT_TRUE(Settled(*client).empty());
        } else {
            EXPECT_NE(client->Body().find(R"("result":102)"), std::string::npos) << client->Body();
            EXPECT_EQ(logs_.Count("HandleWebsocketController, new conn."), conns);
        }
    }
}

TEST_F(WebsocketEndpoint, TokenIsCheckedBeforeUpgrading) {
    for (const char* token : {"", "ws-test-token-5f1d", "wrong"}) {
        SCOPED_TRACE(token);
        WsClient::Options o;
        std::string body;
        {
            // Connect() adds the right token: build this one by hand.
            if (*token) o.headers.emplace_back("X-Pellwin-Token", token);
            WsClient client(server_->HTTPPort(), o);
            EXPECT_EQ(client.Status(), 401);
            EXPECT_FALSE(client.Open());
            body = client.Body();
        }
        EXPECT_EQ(body, R"({"body":"","errorMsg":"token check failed","reqid":"","result":201})");
    }
    EXPECT_FALSE(logs_.Has("HandleWebsocketController, new conn."));
}

TEST_F(WebsocketEndpoint, OnlyGetIsServed) {
    HttpClient http(server_->HTTPPort());
    for (const char* method : {"POST", "PUT", "DELETE"}) {
        const Answer a = http.Call(method, "/ws/pellora", {{"X-Pellwin-Token", kWsToken}});
        EXPECT_EQ(a.status, 405) << method;
    }
}

TEST_F(WebsocketEndpoint, BrokenHandshakeGetsTheLibrarysAnswerAndClosesTheConnection) {
    struct Case {
        const char* name;
        Headers headers;
        int status;
    } cases[] = {
        {"no upgrade at all", {}, 400},
        {"no key", {{"Connection", "Upgrade"}, {"Upgrade", "websocket"}, {"Sec-WebSocket-Version", "13"}}, 400},
        {"old version",
         {{"Connection", "Upgrade"},
          {"Upgrade", "websocket"},
          {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="},
          {"Sec-WebSocket-Version", "8"}},
         426},
    };
    const int before = openDescriptors();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Headers h = c.headers;
        h.emplace_back("X-Pellwin-Token", kWsToken);
        HttpClient http(server_->HTTPPort());
        const Answer a = http.Call("GET", "/ws/pellora", h);
        EXPECT_EQ(a.status, c.status);
        const int n = static_cast<int>(&c - cases) + 1;
        EXPECT_TRUE(logs_.WaitFor("HandleWebsocketController, websocket.Upgrade()", 20s, n, "error"));
    }
    EXPECT_TRUE(waitUntil([&] { return openDescriptors() <= before; }, 20s)) << openDescriptors() << " > " << before;
    EXPECT_FALSE(logs_.Has("HandleWebsocketController, new conn."));
}

}  // namespace
}  // namespace pellwin::testsupport
