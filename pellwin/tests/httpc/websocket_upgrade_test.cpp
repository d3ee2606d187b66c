// The upgrade of "/ws/pellora" over either listener: the server's filters
// decide before any handshake, the library answers a broken one, and a
// refused connection leaves no descriptor behind.
#include <dirent.h>
#include <unistd.h>

#include "httpc/websocket_fixture.h"
#include "httpserver/http_client.h"

namespace pellwin::testsupport {
namespace {

using namespace std::chrono_literals;
using ostrel::testsupport::waitUntil;

// Builds one "number=target" entry per open descriptor, for the message of a failed leak check.
// "." and ".." are folders, not links, so readlink fails on them and they drop out. The descriptor
// that opendir itself holds is still listed. If /proc/self/fd can't be opened, the result is
// empty.
std::string descriptorList() {
    std::string out;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (auto* e = ::readdir(d)) {
            char target[256] = {};
            const std::string path = std::string("/proc/self/fd/") + e->d_name;
            // readlink writes no terminator. The zeroed buffer and the one byte held back keep
            // target a valid C string, cut at 255 characters.
            if (::readlink(path.c_str(), target, sizeof(target) - 1) > 0) out += std::string(e->d_name) + "=" + target + " ";
        }
        ::closedir(d);
    }
    return out;
}

// Counts folder entries, so ".", ".." and the descriptor of the open folder itself are included.
// The number means something only next to another call's result, where these extras cancel out. A
// folder that can't be opened gives 0.
int openDescriptors() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d)) ++n;
        ::closedir(d);
    }
    return n;
}

// A complete handshake for sending through the plain HttpClient, so that a refusal can't be blamed
// on a missing header. It holds neither token nor origin; the tests add those themselves.
const Headers kUpgrade{{"Connection", "Upgrade"},
                       {"Upgrade", "websocket"},
                       {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="},
                       {"Sec-WebSocket-Version", "13"}};

// Accepted origins connect through WsClient. Refused ones go through HttpClient, because a refusal
// is an ordinary HTTP answer whose envelope can be read.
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
    for (const Scheme scheme : {Scheme::Ws, Scheme::Wss})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(SchemeName(scheme)) + " " + c.origin);
            // The captured log grows over all the cases, so the count is taken just before
            // connecting: an accepted case must reach conns + 1, a refused one must leave it at
            // conns.
            const int conns = logs_.Count("HandleWebsocketController, new conn.");
            if (c.status == 101) {
                WsClient::Options o;
                if (*c.origin) o.headers.emplace_back("Origin", c.origin);
                auto client = Connect(o, scheme);
                EXPECT_TRUE(client->Open()) << client->HandshakeError().message();
                EXPECT_EQ(client->Status(), 101);
                EXPECT_TRUE(logs_.WaitFor("HandleWebsocketController, new conn.", 20s, conns + 1));
                // The socket is served: an unknown session's ping is answered.
                EXPECT_TRUE(Settled(*client).empty());
            } else {
                Headers h = kUpgrade;
                h.emplace_back("Origin", c.origin);
                // The right token is sent along, so the 403 with result 102 can come only from the
                // origin and not from the token check's 401 with result 201.
                h.emplace_back("X-Pellwin-Token", kWsToken);
                const Answer a = HttpClient(PortOf(scheme), scheme == Scheme::Wss).Call("GET", "/ws/pellora", h);
                EXPECT_EQ(a.status, c.status);
                EXPECT_NE(a.body.find(R"("result":102)"), std::string::npos) << a.body;
                EXPECT_EQ(logs_.Count("HandleWebsocketController, new conn."), conns);
            }
        }
}

// The handshake headers are complete here, so the token is all that can be wrong. The whole body
// is compared, not just the status.
TEST_F(WebsocketEndpoint, TokenIsCheckedBeforeUpgrading) {
    for (const Scheme scheme : {Scheme::Ws, Scheme::Wss})
        for (const char* token : {"", "ws-test-token-5f1d", "wrong"}) {
            SCOPED_TRACE(std::string(SchemeName(scheme)) + " " + token);
            Headers h = kUpgrade;
            // The empty case sends no token header at all, rather than one with an empty value.
            if (*token) h.emplace_back("X-Pellwin-Token", token);
            const Answer a = HttpClient(PortOf(scheme), scheme == Scheme::Wss).Call("GET", "/ws/pellora", h);
            EXPECT_EQ(a.status, 401);
            EXPECT_EQ(a.body, R"({"body":"","errorMsg":"token check failed","reqid":"","result":201})");
        }
    // Checked once after all six requests (two schemes, three tokens): none of them got as far as
    // the controller's line for a new connection.
    EXPECT_FALSE(logs_.Has("HandleWebsocketController, new conn."));
}

// The right token takes these requests past the 401, so the method alone decides the 405.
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
    // One round first: what the process makes once on its first connection
    // (an I/O context of the library's) is no leak of a refused one.
    (void)HttpClient(server_->HTTPPort()).Call("GET", "/ws/pellora", {{"X-Pellwin-Token", kWsToken}});
    // The baseline below is taken only after the server has logged its own failure of the first
    // round; counting earlier could miss what that round creates.
    ASSERT_TRUE(logs_.WaitFor("HandleWebsocketController, websocket.Upgrade()", 20s, 1, "error"));
    const int before = openDescriptors();
    // Number of upgrade errors expected in the log so far. It starts at 1 for the first round and
    // goes up by one per case, ending at 7 after two schemes of three cases.
    int n = 1;
    for (const Scheme scheme : {Scheme::Ws, Scheme::Wss})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(SchemeName(scheme)) + " " + c.name);
            Headers h = c.headers;
            h.emplace_back("X-Pellwin-Token", kWsToken);
            // The client lives for one pass of the loop, so it is gone before the descriptors are
            // counted.
            HttpClient http(PortOf(scheme), scheme == Scheme::Wss);
            const Answer a = http.Call("GET", "/ws/pellora", h);
            EXPECT_EQ(a.status, c.status);
            EXPECT_TRUE(logs_.WaitFor("HandleWebsocketController, websocket.Upgrade()", 20s, ++n, "error"));
        }
    // Polled, because the client can have its answer before the server has closed its end. A count
    // below the baseline is fine too: the first round's socket may still have been open when the
    // baseline was taken.
    EXPECT_TRUE(waitUntil([&] { return openDescriptors() <= before; }, 20s)) << openDescriptors() << " > " << before << ": " << descriptorList();
    EXPECT_FALSE(logs_.Has("HandleWebsocketController, new conn."));
}

}  // namespace
}  // namespace pellwin::testsupport
