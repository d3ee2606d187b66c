// Binding a socket to its session, the keep-alive, what a socket may do for
// another session (nothing), a second socket taking a session over, and the
// end of a socket with the teardown it does or leaves alone.
#include "common/global/wsutil.h"
#include "httpc/websocket_fixture.h"
#include "model/session.h"

namespace pellwin::testsupport {
namespace {

using namespace std::chrono_literals;
using ostrel::testsupport::waitUntil;

std::string bindMsg(const std::string& sid) { return R"({"session_id":")" + sid + R"("})"; }
std::string pingMsg(const std::string& sid) { return R"({"method":"Ping","session_id":")" + sid + R"("})"; }

Status push(const global::SessionInfoPtr& s, int64_t n) {
    return global::WebsocketWriteMsg("t", s->WebsocketConn(), {{"method", std::string("Test")}, {"n", n}},
                                     s->WebsocketLock);
}

TEST_F(WebsocketEndpoint, BindAndOwnPingSendNothing) {
    for (const Scheme scheme : {Scheme::Ws, Scheme::Wss}) {
        SCOPED_TRACE(SchemeName(scheme));
        const std::string sid = std::string("sa-") + SchemeName(scheme);
        auto a = Session("alice", sid);
        auto client = Bound(a, {}, scheme);
        EXPECT_TRUE(logs_.Has(client->Local() + ", sid: " + sid + ", WebsocketLogin OK.", "info"));
        EXPECT_TRUE(a->WebsocketConn());
        auto mapped = global::WebSocketCache.Get(client->Local());
        ASSERT_TRUE(mapped.ok());
        EXPECT_EQ(mapped.value(), sid);

        ASSERT_EQ(a->LastPingSec(), 0);
        client->SendText(pingMsg(sid));
        EXPECT_TRUE(Settled(*client).empty());
        EXPECT_GT(a->LastPingSec(), 0);
    }
}

TEST_F(WebsocketEndpoint, PingForAnyOtherSessionGetsTheMissingSessionAnswer) {
    auto a = Session("alice", "sa");
    auto b = Session("bob", "sb");
    struct Case {
        const char* name;
        std::string msg;
        bool binary;
    } cases[] = {
        {"no session id", R"({"method":"Ping"})", true},
        {"empty session id", pingMsg(""), true},
        {"unknown session", pingMsg("nobody"), false},
        {"another session", pingMsg("sb"), true},
        {"another session as text", pingMsg("sb"), false},
    };
    auto client = Bound(a);
    size_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.binary ? client->SendBinary(c.msg) : client->SendText(c.msg));
        ASSERT_TRUE(client->WaitMessages(++n));
        const auto m = client->Messages()[n - 1];
        EXPECT_EQ(m.data, kPingAnswer);
        EXPECT_TRUE(m.binary);
    }
    EXPECT_EQ(b->LastPingSec(), 0);
    EXPECT_EQ(a->LastPingSec(), 0);
}

TEST_F(WebsocketEndpoint, UnboundSocketActsOnABindOnly) {
    auto a = Session("alice", "sa");
    auto client = Connect();
    ASSERT_TRUE(client->Open());
    client->SendBinary(pingMsg("sa"));
    ASSERT_TRUE(client->WaitMessages(1));
    EXPECT_EQ(client->Messages()[0].data, kPingAnswer);
    EXPECT_EQ(a->LastPingSec(), 0);
    // A bind naming nobody leaves the socket unbound.
    client->SendBinary(bindMsg(""));
    client->SendBinary(bindMsg("nobody"));
    EXPECT_TRUE(Settled(*client).empty());
    EXPECT_TRUE(logs_.Has("global.SessionCache.Get(nobody), sess, not find key: nobody.", "error"));
    EXPECT_FALSE(logs_.Has("WebsocketLogin OK"));
}

TEST_F(WebsocketEndpoint, UnknownMethodsAndNonJsonAreLoggedAndReadingGoesOn) {
    auto a = Session("alice", "sa");
    auto client = Bound(a);
    const char* inputs[] = {
        R"({"method":"ping","session_id":"sa"})",
        "not json at all",
        R"({"session_id":42})",
        R"(["session_id","sa"])",
        R"({"method":7,"session_id":"sa"})",
        "",
    };
    for (const char* in : inputs) client->SendText(in);
    EXPECT_TRUE(Settled(*client).empty());
    EXPECT_TRUE(logs_.Has("not support method: ping.", "warn"));
    EXPECT_TRUE(logs_.Has("msg: [not json at all]", "warn"));
    EXPECT_TRUE(logs_.Has(R"(msg: [{"session_id":42}])", "warn"));
    EXPECT_EQ(logs_.Count("json.Unmarshal(msg, &global.WebsocketPublic)", "warn"), 5);
    // Still bound and served.
    client->SendText(pingMsg("sa"));
    EXPECT_TRUE(Settled(*client).empty());
    EXPECT_GT(a->LastPingSec(), 0);
}

TEST_F(WebsocketEndpoint, HugeValuesAreLoggedAsBoundedPrefixes) {
    auto a = Session("alice", "sa");
    auto client = Bound(a);
    const std::string hugeId(1 << 20, 'i');
    client->SendText(std::string(2 << 20, 'n'));  // no JSON at all
    client->SendBinary(pingMsg(hugeId));
    auto other = Connect();
    ASSERT_TRUE(other->Open());
    other->SendBinary(bindMsg(hugeId));
    ASSERT_TRUE(client->WaitMessages(1)) << "the ping for an unknown session is answered";
    EXPECT_EQ(client->Messages()[0].data, kPingAnswer);
    EXPECT_TRUE(Settled(*client).empty());
    EXPECT_TRUE(logs_.Has("msg: [" + std::string(1024, 'n') + "...(2097152 bytes)]", "warn"));
    const std::string lookedUp = "global.SessionCache.Get(" + std::string(1024, 'i') + "...(1048576 bytes))";
    EXPECT_TRUE(logs_.WaitFor(lookedUp, 20s, 2, "error")) << "the ping's and the bind's look-ups";
    for (const auto& line : logs_.RawLines()) EXPECT_LT(line.size(), 8192u) << line.substr(0, 200);
}

TEST_F(WebsocketEndpoint, BoundSocketNeverActsForAnotherSession) {
    auto a = Session("alice", "sa");
    auto b = Session("bob", "sb");
    auto client = Bound(a);
    client->SendBinary(bindMsg("sb"));
    client->SendBinary(R"({"method":"CustomerCmdCB","session_id":"sb","callid":1,"did":"cam"})");
    client->SendBinary(R"({"method":"ConnQeiotCmdCB","session_id":"sb","callid":1,"body":{"did":"cam"}})");
    client->SendBinary(R"({"method":"AudioVideoCallback","session_id":"sb","body":{"did":"cam","payload":"AAEC"}})");
    EXPECT_TRUE(Settled(*client).empty());
    EXPECT_TRUE(logs_.Has("bind to sb ignored: the socket is bound to sa.", "warn"));
    EXPECT_EQ(logs_.Count("session_id: sb, the socket is bound to sa: dropped.", "warn"), 3);
    EXPECT_FALSE(b->WebsocketConn());
    auto mapped = global::WebSocketCache.Get(client->Local());
    ASSERT_TRUE(mapped.ok());
    EXPECT_EQ(mapped.value(), "sa");
}

TEST_F(WebsocketEndpoint, SecondSocketTakesTheSessionOver) {
    auto a = Session("alice", "sa");
    auto first = Bound(a);
    auto second = Bound(a);
    EXPECT_FALSE(global::WebSocketCache.Get(first->Local()).ok());
    // The first socket no longer acts for the session.
    first->SendBinary(pingMsg("sa"));
    ASSERT_TRUE(first->WaitMessages(1));
    EXPECT_EQ(first->Messages()[0].data, kPingAnswer);
    EXPECT_EQ(a->LastPingSec(), 0);

    first->Close();
    ASSERT_TRUE(first->WaitEnded());
    EXPECT_TRUE(logs_.WaitFor(first->Local() + ", WebSocket.Msg.Read", 20s));
    ASSERT_TRUE(global::SessionCache.Get("sa").ok());
    ASSERT_TRUE(push(a, 7).ok());
    ASSERT_TRUE(second->WaitMessages(1));
    EXPECT_EQ(second->Messages()[0].data, R"({"method":"Test","n":7})");
    EXPECT_EQ(first->Messages().size(), 1u);
}

TEST_F(WebsocketEndpoint, EndOfABoundSocketTearsTheSessionDown) {
    auto a = Session("alice", "sa");
    auto camA = AddConn(a, "cam-a");
    auto camB = AddConn(a, "cam-b");
    auto other = Session("bob", "sb");
    auto camOther = AddConn(other, "cam-o");
    for (bool dropped : {false, true}) {
        SCOPED_TRACE(dropped ? "dropped" : "closed");
        auto s = dropped ? Session("carol", "sc") : a;
        auto cam = dropped ? AddConn(s, "cam-c") : camA;
        auto client = Bound(s);
        if (dropped) client->Drop();
        else client->Close();
        ASSERT_TRUE(waitUntil([&] { return !global::SessionCache.Get(s->SessionID).ok(); }, 20s));
        EXPECT_TRUE(logs_.WaitFor("remove sid: " + s->SessionID + ", ok, close conns(", 20s));
        EXPECT_TRUE(ConnClosed(cam));
        EXPECT_FALSE(s->WebsocketConn());
        EXPECT_FALSE(global::WebSocketCache.Get(client->Local()).ok());
    }
    EXPECT_TRUE(ConnClosed(camB));
    EXPECT_FALSE(ConnClosed(camOther));
    // The session is gone for every socket: its ping gets the answer.
    auto probe = Connect();
    probe->SendBinary(pingMsg("sa"));
    ASSERT_TRUE(probe->WaitMessages(1));
    EXPECT_EQ(probe->Messages()[0].data, kPingAnswer);
}

TEST_F(WebsocketEndpoint, EndOfAnUnboundSocketOnlyEndsItsTask) {
    auto a = Session("alice", "sa");
    auto cam = AddConn(a, "cam-a");
    {
        auto client = Connect();
        client->SendBinary(pingMsg("sa"));
        ASSERT_TRUE(client->WaitMessages(1));
        client->Close();
        ASSERT_TRUE(client->WaitEnded());
        EXPECT_TRUE(logs_.WaitFor(client->Local() + ", WebSocket.Msg.Read", 20s));
    }
    EXPECT_TRUE(global::SessionCache.Get("sa").ok());
    EXPECT_FALSE(ConnClosed(cam));
    EXPECT_FALSE(logs_.Has("remove sid:"));
}

TEST_F(WebsocketEndpoint, EndAfterTheSessionWasDestroyedClosesNothing) {
    auto a = Session("alice", "sa");
    auto cam = AddConn(a, "cam-a");
    auto client = Bound(a);
    DestroyedSession::Req req;
    req.set_session_id("sa");
    (void)model::MDestroyedSession(nullptr, req);
    client->Close();
    ASSERT_TRUE(client->WaitEnded());
    EXPECT_TRUE(logs_.WaitFor("global.SessionCache.Get(sa), sess, not find key: sa.", 20s, 1, "error"));
    // The error path runs once more and finds no mapping.
    EXPECT_TRUE(logs_.WaitFor(client->Local() + ", WebSocket.Msg.Read", 20s, 2));
    EXPECT_FALSE(ConnClosed(cam));
    EXPECT_FALSE(logs_.Has("remove sid:"));
}

TEST_F(WebsocketEndpoint, ReplacedSessionsSocketIsClosedWithoutTouchingTheNewSession) {
    auto old = Session("alice", "s-old");
    auto client = Bound(old);
    global::SessionCache.Remove("s-old");
    auto fresh = Session("alice", "s-new");
    auto cam = AddConn(fresh, "cam-a");
    model::ReplaceSession(old, "req-1", "alice");
    ASSERT_TRUE(client->WaitEnded());
    EXPECT_TRUE(logs_.WaitFor(client->Local() + ", WebSocket.Msg.Read", 20s));
    EXPECT_TRUE(global::SessionCache.Get("s-new").ok());
    EXPECT_FALSE(logs_.Has("remove sid:"));
    EXPECT_FALSE(ConnClosed(cam));
}

}  // namespace
}  // namespace pellwin::testsupport
