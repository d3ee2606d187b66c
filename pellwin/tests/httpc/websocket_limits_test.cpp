// The socket's bounds: a message above the read limit, bad UTF-8 and an
// unmasked client frame close it with their codes and end the session; a
// client still sending after the close frame is read to its end, within a
// bound; a client that stops reading is cut off by the writer's deadline or
// its queue bound; many writers keep each one's order.
#include <rapidjson/document.h>

#include <thread>

#include "common/global/wslinger.h"
#include "common/global/wsutil.h"
#include "httpc/websocket_fixture.h"
#include "support/loopback_socket.h"

namespace pellwin::testsupport {
namespace {

using namespace std::chrono_literals;
using ostrel::testsupport::waitUntil;

bool sessionGone(const std::string& sid) { return !global::SessionCache.Get(sid).ok(); }

TEST_F(WebsocketEndpoint, ProtocolFaultsCloseWithTheirCodeAndEndTheSession) {
    struct Case {
        const char* name;
        int code;
    } cases[] = {{"above the read limit", 1009}, {"text not UTF-8", 1007}, {"unmasked frame", 1002}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = Session("alice", std::string("s-") + std::to_string(c.code));
        auto client = Bound(s);
        // The agent reads on after its close frame until the client closes
        // (a reset instead could reach the client before the close frame);
        // whether this client's own write runs to its end depends on when it
        // reads that frame, so only the code is checked here (the reading on
        // is checked with a raw socket below).
        if (c.code == 1009) (void)client->SendBinary(std::string(17u << 20, 'x'));
        else if (c.code == 1007) client->SendText("{\"session_id\":\"\xc3\x28\"}");
        else client->SendRaw(std::string("\x82\x05hello", 7));
        ASSERT_TRUE(client->WaitEnded());
        EXPECT_EQ(client->CloseCode(), c.code);
        EXPECT_TRUE(waitUntil([&] { return sessionGone(s->SessionID); }, 20s));
    }
}

// A raw client past the handshake that has sent the header of a masked
// binary message above the 16 MiB read limit, and the close frame the agent
// answered with (code 1009).
struct OverLimitClient {
    Socket sock;
    Bytes closeFrame;

    explicit OverLimitClient(uint16_t port) : sock(SOCK_STREAM, port) {
        // A small send buffer: what the agent does not read cannot pile up
        // on this side.
        const int sndbuf = 64 * 1024;
        ::setsockopt(sock.fd(), SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
        EXPECT_TRUE(sock.ok());
        EXPECT_TRUE(sock.Send(ToBytes(std::string("GET /ws/pellora HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                                  "Connection: Upgrade\r\nUpgrade: websocket\r\n"
                                                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                                  "Sec-WebSocket-Version: 13\r\nX-Pellwin-Token: ") +
                                      kWsToken + "\r\n\r\n")));
        std::string head;
        while (head.find("\r\n\r\n") == std::string::npos) {
            const Bytes b = sock.Recv(20s);
            if (b.empty()) break;
            head.append(b.begin(), b.end());
        }
        EXPECT_EQ(head.rfind("HTTP/1.1 101", 0), 0u) << head;
        const uint64_t size = 17u << 20;
        Bytes frame{0x82, 0xff};
        for (int shift = 56; shift >= 0; shift -= 8) frame.push_back(static_cast<uint8_t>(size >> shift));
        Append(frame, Bytes{0x11, 0x22, 0x33, 0x44});
        EXPECT_TRUE(sock.Send(frame));
        closeFrame = sock.RecvExactly(4, 20s);
    }
};

TEST_F(WebsocketEndpoint, ClientStillSendingAfterTheCloseFrameIsReadToItsEnd) {
    OverLimitClient c(server_->HTTPPort());
    EXPECT_EQ(c.closeFrame, (Bytes{0x88, 0x02, 0x03, 0xf1}));
    // More than this side and the agent's receive queue hold: the write ends
    // only if the agent reads on rather than resetting the connection.
    EXPECT_TRUE(c.sock.Send(Bytes(4u << 20, 0x5a))) << "the agent reset the connection";
    c.sock.ShutdownWrite();
    bool ended = false;
    EXPECT_TRUE(c.sock.Recv(20s, &ended).empty());
    EXPECT_TRUE(ended) << "the agent's side ends with its FIN, not a reset";
}

TEST_F(WebsocketEndpoint, ClientThatStaysAfterTheCloseFrameIsLetGoAtTheBound) {
    const int ended = logs_.Count("WebSocket.Msg.Read");
    OverLimitClient c(server_->HTTPPort());
    EXPECT_EQ(c.closeFrame, (Bytes{0x88, 0x02, 0x03, 0xf1}));
    // Neither the rest of the message nor a close from here: the agent's read
    // ends once the bound has passed, and the socket with it.
    const auto bound = std::chrono::duration_cast<std::chrono::milliseconds>(global::kLingerBound);
    EXPECT_TRUE(logs_.WaitFor("WebSocket.Msg.Read", bound + 20s, ended + 1));
    EXPECT_TRUE(waitUntil([&] { return !c.sock.Send(Bytes{0x5a}); }, 20s)) << "the agent still holds the socket";
}

TEST_F(WebsocketEndpoint, ClientThatStopsReadingIsCutOffAndItsSessionEnds) {
    struct Case {
        const char* name;
        int64_t timeoutMs;
        int64_t queueBytes;
        const char* reason;
    } cases[] = {
        {"write deadline", 300, 1LL << 30, "write not done within 300 ms"},
        {"queue bound", 60000, 1LL << 20, "queue over 1048576 bytes"},
    };
    const Bytes payload(100 * 1024, 0x5a);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        global::PrivateConf.WsWriteTimeoutMs = c.timeoutMs;
        global::PrivateConf.WsQueueBytes = c.queueBytes;
        auto s = Session("alice", std::string("s-") + c.name);
        WsClient::Options o;
        o.reads = false;
        o.receiveBuffer = 4096;
        auto client = Bound(s, o);
        auto ws = s->WebsocketConn();
        ASSERT_TRUE(ws);
        // A camera's frames keep coming; every write returns at once, and
        // once the socket is cut off the writes fail.
        int written = 0;
        for (int i = 0; i < 400 && !sessionGone(s->SessionID); ++i) {
            const Status st = global::WebsocketWriteMsg(
                "t", ws, {{"method", std::string("Test")}, {"b", global::ByteRef{&payload}}}, s->WebsocketLock);
            if (!st.ok()) break;
            ++written;
        }
        EXPECT_GT(written, 0);
        EXPECT_TRUE(waitUntil([&] { return sessionGone(s->SessionID); }, 20s));
        EXPECT_TRUE(logs_.Has(std::string("closed: ") + c.reason, "warn"));
    }
}

TEST_F(WebsocketEndpoint, ConcurrentPushesArriveWholeInEachWritersOrder) {
    auto s = Session("alice", "sa");
    auto client = Bound(s);
    constexpr int kThreads = 4, kEach = 50;
    const Bytes payload(3000, 0x11);
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                (void)global::WebsocketWriteMsg(
                    "t", s->WebsocketConn(),
                    {{"method", std::string("Test")}, {"t", int64_t(t)}, {"n", int64_t(i)}, {"b", global::ByteRef{&payload}}},
                    s->WebsocketLock);
        });
    for (auto& w : writers) w.join();
    ASSERT_TRUE(client->WaitMessages(kThreads * kEach));
    int next[kThreads] = {};
    for (const auto& m : client->Messages()) {
        EXPECT_TRUE(m.binary);
        rapidjson::Document d;
        d.Parse(m.data.data(), m.data.size());
        ASSERT_FALSE(d.HasParseError()) << m.data.substr(0, 80);
        const int t = d["t"].GetInt();
        EXPECT_EQ(d["n"].GetInt(), next[t]++);
        EXPECT_EQ(d["b"].GetStringLength(), 4000u);
    }
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kEach);
}

}  // namespace
}  // namespace pellwin::testsupport
