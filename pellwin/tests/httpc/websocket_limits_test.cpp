// The socket's bounds: a message above the read limit, bad UTF-8 and an
// unmasked client frame close it with their codes and end the session; a
// client still sending after the close frame is read to its end, within a
// bound; a client that stops reading is cut off by the writer's deadline or
// its queue bound; many writers keep each one's order. The faults and the
// end after a close frame are checked over both listeners, plain and TLS.
#include <rapidjson/document.h>

#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/ssl.hpp>

#include <unistd.h>

#include <thread>

#include "common/global/wslinger.h"
#include "common/global/wsutil.h"
#include "httpc/websocket_fixture.h"
#include "support/loopback_socket.h"
#include "support/test_pki.h"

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
    for (const Scheme scheme : {Scheme::Ws, Scheme::Wss})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(SchemeName(scheme)) + " " + c.name);
            auto s = Session("alice", std::string("s-") + SchemeName(scheme) + std::to_string(c.code));
            auto client = Bound(s, {}, scheme);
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
// answered with (code 1009). Over TLS every byte goes through the TLS layer
// (on a second descriptor of the same socket), each step bounded.
class OverLimitClient {
public:
    OverLimitClient(uint16_t port, Scheme scheme) : sock(SOCK_STREAM, port), tls_(io_, ctx_) {
        // A small send buffer: what the agent does not read cannot pile up
        // on this side.
        const int sndbuf = 64 * 1024;
        ::setsockopt(sock.fd(), SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
        EXPECT_TRUE(sock.ok());
        if (scheme == Scheme::Wss) {
            secure_ = true;
            ctx_.load_verify_file(Pki().caCert);
            tls_.set_verify_mode(boost::asio::ssl::verify_peer);
            boost::beast::get_lowest_layer(tls_).assign(boost::asio::ip::tcp::v4(), ::dup(sock.fd()));
            EXPECT_FALSE(step([&](auto done) { tls_.async_handshake(boost::asio::ssl::stream_base::client, done); }));
        }
        EXPECT_TRUE(Send(ToBytes(std::string("GET /ws/pellora HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                             "Connection: Upgrade\r\nUpgrade: websocket\r\n"
                                             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                             "Sec-WebSocket-Version: 13\r\nX-Pellwin-Token: ") +
                                 kWsToken + "\r\n\r\n")));
        std::string head;
        while (head.find("\r\n\r\n") == std::string::npos) {
            const Bytes b = Recv();
            if (b.empty()) break;
            head.append(b.begin(), b.end());
        }
        EXPECT_EQ(head.rfind("HTTP/1.1 101", 0), 0u) << head;
        const uint64_t size = 17u << 20;
        Bytes frame{0x82, 0xff};
        for (int shift = 56; shift >= 0; shift -= 8) frame.push_back(static_cast<uint8_t>(size >> shift));
        Append(frame, Bytes{0x11, 0x22, 0x33, 0x44});
        EXPECT_TRUE(Send(frame));
        while (closeFrame.size() < 4) {
            const Bytes b = Recv();
            if (b.empty()) break;
            Append(closeFrame, b);
        }
    }

    bool Send(const Bytes& b) {
        if (!secure_) return sock.Send(b);
        return !step([&](auto done) { boost::asio::async_write(tls_, boost::asio::buffer(b), done); });
    }
    // One read; empty on end, error or time-out.
    Bytes Recv(boost::system::error_code* failed = nullptr) {
        if (!secure_) return sock.Recv(20s);
        Bytes b(64 * 1024);
        size_t n = 0;
        const auto ec = step([&](auto done) {
            tls_.async_read_some(boost::asio::buffer(b), [&n, done](const boost::system::error_code& e, size_t got) {
                n = got;
                done(e);
            });
        });
        if (failed) *failed = ec;
        b.resize(ec ? 0 : n);
        return b;
    }
    // The agent's end as this side sees it, after its own FIN: over TLS the
    // close_notify first; then the end of the TCP stream, not a reset.
    bool EndedCleanly() {
        if (secure_) {
            boost::system::error_code ec;
            while (!Recv(&ec).empty()) {
            }
            if (ec != boost::asio::error::eof) {
                ADD_FAILURE() << "no close_notify: " << ec.message();
                return false;
            }
        }
        // What TLS leaves after its close_notify (an alert) is read past.
        for (;;) {
            bool ended = false;
            if (sock.Recv(20s, &ended).empty()) return ended;
        }
    }

    Socket sock;
    Bytes closeFrame;

private:
    // Runs one asynchronous step on this side's context, for 20 s at most.
    template <class Start>
    boost::system::error_code step(Start&& start) {
        boost::system::error_code result = boost::asio::error::would_block;
        start([&result](const boost::system::error_code& ec, size_t = 0) { result = ec; });
        io_.restart();
        io_.run_for(20s);
        if (result == boost::asio::error::would_block) {
            boost::system::error_code ignored;
            boost::beast::get_lowest_layer(tls_).close(ignored);
            io_.restart();
            io_.run();
            return boost::asio::error::timed_out;
        }
        return result;
    }

    bool secure_ = false;
    boost::asio::io_context io_;
    boost::asio::ssl::context ctx_{boost::asio::ssl::context::tls_client};
    boost::beast::ssl_stream<boost::asio::ip::tcp::socket> tls_;
};

TEST_F(WebsocketEndpoint, ClientStillSendingAfterTheCloseFrameIsReadToItsEnd) {
    for (const Scheme scheme : {Scheme::Ws, Scheme::Wss}) {
        SCOPED_TRACE(SchemeName(scheme));
        OverLimitClient c(PortOf(scheme), scheme);
        EXPECT_EQ(c.closeFrame, (Bytes{0x88, 0x02, 0x03, 0xf1}));
        // More than this side and the agent's receive queue hold: the write
        // ends only if the agent reads on rather than resetting the connection.
        EXPECT_TRUE(c.Send(Bytes(4u << 20, 0x5a))) << "the agent reset the connection";
        c.sock.ShutdownWrite();
        EXPECT_TRUE(c.EndedCleanly()) << "the agent's side ends with its FIN, not a reset";
    }
}

TEST_F(WebsocketEndpoint, ClientThatStaysAfterTheCloseFrameIsLetGoAtTheBound) {
    for (const Scheme scheme : {Scheme::Ws, Scheme::Wss}) {
        SCOPED_TRACE(SchemeName(scheme));
        const int ended = logs_.Count("WebSocket.Msg.Read");
        OverLimitClient c(PortOf(scheme), scheme);
        EXPECT_EQ(c.closeFrame, (Bytes{0x88, 0x02, 0x03, 0xf1}));
        // Neither the rest of the message nor a close from here: the agent's
        // read ends once the bound has passed, and the socket with it.
        const auto bound = std::chrono::duration_cast<std::chrono::milliseconds>(global::kLingerBound);
        EXPECT_TRUE(logs_.WaitFor("WebSocket.Msg.Read", bound + 20s, ended + 1));
        EXPECT_TRUE(waitUntil([&] { return !c.sock.Send(Bytes{0x5a}); }, 20s)) << "the agent still holds the socket";
    }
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
