// The UDP server against plain sockets on 127.0.0.1: demultiplexing,
// table limits, the datagram queue, time-outs, closing and sending.
#include "qerpc/qeudp/server.h"

#include <gtest/gtest.h>

#include <future>
#include <set>

#include "raw_udp.h"
#include "support/log_capture.h"

namespace pellwin::qeudp {
namespace {

using namespace std::chrono_literals;
using testing::RawUdp;
using ostrel::testsupport::waitUntil;

// Port 0 gives each server a port of its own from the kernel; portOf reads it back for the
// senders.
UDPServerPtr listen(int32_t maxConn) {
    auto s = NewUDPServer("127.0.0.1", 0, maxConn);
    EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error().text());
    return s.value();
}

uint16_t portOf(const UDPServerPtr& s) { return s->LocalEndpoint().port(); }

// Takes one datagram per call. A read error, end of data included, marks the test as failed and
// gives an empty string, so tests that expect an error call Read themselves. The buffer holds the
// largest datagram read through it here, 1400 bytes.
std::string readText(const ConnectionPtr& c) {
    uint8_t buf[1500];
    auto r = c->Read(buf, sizeof buf);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().text());
    return r.ok() ? std::string(reinterpret_cast<char*>(buf), r.value()) : std::string();
}

udp::endpoint local(uint16_t port) { return udp::endpoint(boost::asio::ip::address_v4::loopback(), port); }

TEST(UDPServer, FirstDatagramOfANewAddressGivesOneAcceptAndItsRead) {
    auto srv = listen(-1);
    RawUdp peer;
    ASSERT_TRUE(peer.SendTo(portOf(srv), "hello"));
    auto c = srv->Accept();
    ASSERT_TRUE(c.ok()) << c.error().text();
    EXPECT_EQ(readText(c.value()), "hello");
    // The address is known by now, so this reaches the same connection without a second Accept,
    // and Len() stays 1.
    ASSERT_TRUE(peer.SendTo(portOf(srv), "again"));
    EXPECT_EQ(readText(c.value()), "again");
    EXPECT_EQ(srv->Len(), 1);
    EXPECT_EQ(c.value()->RemoteAddr(), peer.Name());
    EXPECT_FALSE(c.value()->Connected());
}

TEST(UDPServer, HundredPeersGetHundredConnections) {
    auto srv = listen(-1);
    // RawUdp can be neither copied nor moved, hence the pointers. Keeping them all open to the end
    // also keeps their 100 ports distinct.
    std::vector<std::unique_ptr<RawUdp>> peers;
    for (int i = 0; i < 100; ++i) {
        peers.push_back(std::make_unique<RawUdp>());
        ASSERT_TRUE(peers.back()->SendTo(portOf(srv), "p" + std::to_string(i)));
    }
    // The order of the accepts is left open: the set reaches 100 only if no remote address comes
    // twice.
    std::set<std::string> remotes;
    for (int i = 0; i < 100; ++i) {
        auto c = srv->Accept();
        ASSERT_TRUE(c.ok());
        remotes.insert(c.value()->RemoteAddr());
        EXPECT_EQ(readText(c.value()).substr(0, 1), "p");
    }
    EXPECT_EQ(remotes.size(), 100u);
    EXPECT_EQ(srv->Len(), 100);
}

// Peers beyond the limit are dropped with the table's error at debug level.
struct LimitRow {
    const char* name;
    int32_t argument;  // INT32_MIN: the Adv server
    int32_t limit;
    int peers;  // sent; those beyond the limit are dropped
};

class UDPServerLimits : public ::testing::TestWithParam<LimitRow> {};

TEST_P(UDPServerLimits, AdmitUpToTheLimit) {
    const LimitRow& row = GetParam();
    testsupport::LogCapture logs;
    UDPServerPtr srv;
    uint16_t port = 0;
    if (row.argument == INT32_MIN) {
        // The Adv server needs this address at creation only as far as the test goes: the peers
        // below send to the server's own port, so the socket may close with the block.
        RawUdp target;
        auto adv = NewUDPServerAdv(target.Name());
        ASSERT_TRUE(adv.ok()) << adv.error().text();
        srv = adv.value().server;
        port = adv.value().local.port();
        EXPECT_EQ(EndpointText(adv.value().local), srv->LocalAddrText());
        EXPECT_EQ(adv.value().local.address().to_string(), "127.0.0.1");
    } else {
        srv = listen(row.argument);
        port = portOf(srv);
    }
    EXPECT_EQ(srv->Limit(), row.limit);
    std::vector<std::unique_ptr<RawUdp>> peers;
    std::atomic<int> accepted{0};
    // Accepts until Accept fails, which Close brings about. The get() at the end would otherwise
    // wait forever.
    auto acceptor = std::async(std::launch::async, [&] {
        while (srv->Accept().ok()) accepted.fetch_add(1);
    });
    for (int i = 0; i < row.peers; ++i) {
        peers.push_back(std::make_unique<RawUdp>());
        ASSERT_TRUE(peers.back()->SendTo(port, "x"));
        // One at a time: the kernel's buffer must not drop what we count.
        ASSERT_TRUE(waitUntil([&] { return srv->Len() == std::min(i + 1, row.limit) &&
                                           srv->Refused() == static_cast<uint64_t>(std::max(0, i + 1 - row.limit)); },
                              5s, 1ms))
            << "peer " << i;
    }
    // With the rows below this is 101 - 100 = 1, 21 - 20 = 1, and for 1000 peers against 10000000
    // a negative number raised to 0.
    int over = std::max(0, row.peers - row.limit);
    // One line for a flood of refused senders, not one each.
    EXPECT_EQ(logs.Count(Sprintf("UDPServer, sessions full (%d), new senders dropped: 1, last 127.0.0.1:", row.limit),
                         "warn"),
              over > 0 ? 1 : 0);
    // The shorter text would also match a line with another limit or count, so this proves that
    // the line above is the sole one of its kind.
    EXPECT_EQ(logs.Count("UDPServer, sessions full", "warn"), over > 0 ? 1 : 0);
    EXPECT_TRUE(logs.Has(", sess, max connect over flow(" + std::to_string(row.limit) + ").") || over == 0);
    // The table fills ahead of the accepting thread, so its count needs a wait of its own before
    // the server is closed.
    ASSERT_TRUE(waitUntil([&] { return accepted.load() == std::min(row.peers, row.limit); }, 60s));
    (void)srv->Close();
    acceptor.get();
}

// A negative argument stands for a limit of 100, zero for 10000000, and the Adv server has 20. The
// first and last rows send one peer more than fits, so exactly one is refused; the middle row
// stays far below its limit and expects no refusal.
INSTANTIATE_TEST_SUITE_P(Tables, UDPServerLimits,
                         ::testing::Values(LimitRow{"below0", -1, 100, 101}, LimitRow{"zero", 0, 10000000, 1000},
                                           LimitRow{"adv", INT32_MIN, 20, 21}),
                         [](const auto& info) { return std::string(info.param.name); });

// Fills a connection's queue with datagrams of `size` bytes, one batch at a time.
void fill(RawUdp& peer, const UDPServerPtr& srv, const ConnectionPtr& c, size_t upTo, size_t size) {
    std::string d(size, 'q');
    // Waiting after each batch of at most 64 keeps the kernel's receive buffer from overflowing
    // and losing datagrams. From 1 queued to 2047 that makes 31 full batches, reaching 1985, and a
    // last one of 62. Nobody may read from the connection meanwhile, because the wait looks for
    // the exact count. A failed ASSERT leaves this helper, not the calling test.
    while (c->Queued() < upTo) {
        size_t batch = std::min<size_t>(64, upTo - c->Queued());
        size_t want = c->Queued() + batch;
        for (size_t i = 0; i < batch; ++i) ASSERT_TRUE(peer.SendTo(portOf(srv), d));
        ASSERT_TRUE(waitUntil([&] { return c->Queued() == want; }, 60s)) << c->Queued() << " of " << want;
    }
}

TEST(UDPServer, QueueTakesDatagramsUpToItsSlotsWhateverTheirSize) {
    testsupport::LogCapture logs;
    auto srv = listen(-1);
    RawUdp peer;
    ASSERT_TRUE(peer.SendTo(portOf(srv), std::string(1400, 'a')));
    auto c = srv->Accept().value();
    // 1400-byte datagrams well past 648 queued: a slot each, not a byte.
    fill(peer, srv, c, 2047, 1400);
    // Takes the last of the 2048 slots. Exactly full is not yet over the limit, so no line may
    // have been logged.
    ASSERT_TRUE(peer.SendTo(portOf(srv), std::string(1400, 'b')));
    ASSERT_TRUE(waitUntil([&] { return c->Queued() == 2048; }, 60s));
    EXPECT_EQ(logs.Count("recvChan).Len is limit"), 0);
    ASSERT_TRUE(peer.SendTo(portOf(srv), "over"));
    std::string line =
        Sprintf("%s, v.(*Connection).recvChan).Len is limit(2048-2048<4), skip (1 skipped).", peer.Name());
    ASSERT_TRUE(logs.WaitFor(line, 5s, 1, "warn"));
    EXPECT_EQ(c->Queued(), 2048u);
    // A zero-length datagram on the full queue is dropped too, without a
    // line of its own so soon after the last; the read task goes on with
    // the next sender.
    ASSERT_TRUE(peer.SendTo(portOf(srv), ""));
    RawUdp other;
    ASSERT_TRUE(other.SendTo(portOf(srv), "next"));
    // The server's socket hands over datagrams in order, so once this sender is accepted the empty
    // datagram before it has been dealt with, and the two counts below are final.
    auto c2 = srv->Accept();
    ASSERT_TRUE(c2.ok());
    EXPECT_EQ(readText(c2.value()), "next");
    EXPECT_EQ(c->Queued(), 2048u);
    EXPECT_EQ(logs.Count("recvChan).Len is limit"), 1);
    // Reading one makes room for one.
    EXPECT_EQ(readText(c).size(), 1400u);
    // The read left 2047 queued, so this one fits and brings the queue back to 2048.
    ASSERT_TRUE(peer.SendTo(portOf(srv), "fits"));
    ASSERT_TRUE(waitUntil([&] { return c->Queued() == 2048; }, 60s));
}

TEST(UDPServer, ZeroLengthDatagramReadsAsEndOfData) {
    auto srv = listen(-1);
    RawUdp peer;
    ASSERT_TRUE(peer.SendTo(portOf(srv), ""));
    auto c = srv->Accept().value();
    uint8_t buf[16];
    auto r = c->Read(buf, sizeof buf);
    // The empty datagram still opens a connection that can be accepted; its Read then fails with
    // end of data instead of succeeding with 0 bytes.
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().isEof());
}

TEST(UDPServer, VirtualReadTimesOutWithItsText) {
    auto srv = listen(-1);
    // The value is in seconds and is set before the peer's first datagram, thus before its
    // connection exists.
    srv->SetReadTimeout(6);
    RawUdp peer;
    ASSERT_TRUE(peer.SendTo(portOf(srv), "one"));
    auto c = srv->Accept().value();
    // Empties the queue, so that the next Read has nothing to return and must run into the
    // time-out.
    EXPECT_EQ(readText(c), "one");
    auto start = std::chrono::steady_clock::now();
    uint8_t buf[16];
    auto r = c->Read(buf, sizeof buf);
    auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), "read timeout 6(sec), " + peer.Name());
    // Only a lower bound is checked, as a busy machine may take longer.
    EXPECT_GE(took, 6s);
}

TEST(UDPServer, ClosingAVirtualConnectionRemovesItAndALaterDatagramMakesANewOne) {
    testsupport::LogCapture logs;
    auto srv = listen(-1);
    RawUdp peer;
    ASSERT_TRUE(peer.SendTo(portOf(srv), "a"));
    auto c = srv->Accept().value();
    ASSERT_TRUE(c->Close().ok());
    EXPECT_EQ(c->Close().error().text(), "conn is closed");
    // The entry is taken out by another task after Close has returned, so the test waits for the
    // log line before it looks at Len(). The number in brackets is how many connections remain.
    ASSERT_TRUE(logs.WaitFor(Sprintf("UDPServer, remove conn: %s (0).", peer.Name()), 5s, 1, "debug"));
    EXPECT_EQ(srv->Len(), 0);
    ASSERT_TRUE(peer.SendTo(portOf(srv), "b"));
    auto again = srv->Accept();
    ASSERT_TRUE(again.ok());
    // The old connection is still held in c, so the new one cannot happen to have the same address
    // in memory.
    EXPECT_NE(again.value(), c);
    EXPECT_EQ(readText(again.value()), "b");
}

TEST(UDPServer, CloseEndsAcceptAndPendingReads) {
    auto srv = listen(-1);
    RawUdp peer;
    ASSERT_TRUE(peer.SendTo(portOf(srv), "a"));
    auto c = srv->Accept().value();
    EXPECT_EQ(readText(c), "a");
    // Whether these two threads are already waiting when Close runs is not controlled, so the
    // errors expected below must come out in either order.
    auto accept = std::async(std::launch::async, [&] { return srv->Accept(); });
    auto read = std::async(std::launch::async, [&] {
        uint8_t buf[16];
        return c->Read(buf, sizeof buf);
    });
    ASSERT_TRUE(srv->Close().ok());
    auto a = accept.get();
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error().text(), "ctx.Done(), exit Accept: (0)");
    auto r = read.get();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), "ctx.Done()");
    // A second Close of the server reports an error, as it does for a connection.
    EXPECT_FALSE(srv->Close().ok());
}

TEST(UDPServer, AfterCloseWritesAndClosesFailAtOnce) {
    auto srv = listen(-1);
    RawUdp peer;
    // Makes a connection for an address that has not sent anything, so no Accept is needed.
    auto c = srv->GetUDPConn(local(peer.Port())).value();
    ASSERT_TRUE(srv->Close().ok());
    auto w = c->Write(reinterpret_cast<const uint8_t*>("x"), 1);
    ASSERT_FALSE(w.ok());
    EXPECT_NE(w.error().text().find("use of closed network connection"), std::string::npos);
    auto st = c->Close();
    ASSERT_FALSE(st.ok());
    EXPECT_NE(st.error().text().find("use of closed network connection"), std::string::npos);
}

TEST(UDPServer, ASendFailureTowardOnePeerIsLoggedAndTheOthersAreServed) {
    testsupport::LogCapture logs;
    auto srv = listen(-1);
    // No broadcast permission on the socket: that one send fails.
    auto bad = srv->GetUDPConn(udp::endpoint(boost::asio::ip::address_v4::broadcast(), 9)).value();
    RawUdp peer;
    auto good = srv->GetUDPConn(local(peer.Port())).value();
    // Write succeeds although the send will fail: the datagram goes out later, and the failure
    // appears in the log and not in this result.
    ASSERT_TRUE(bad->Write(reinterpret_cast<const uint8_t*>("x"), 1).ok());
    // Waiting for the failure first makes sure that the next write is served by a server that has
    // already been through it.
    ASSERT_TRUE(logs.WaitFor("ts.conn.WriteToUDP(s.data, s.addr), error:", 5s, 1, "debug"));
    ASSERT_TRUE(good->Write(reinterpret_cast<const uint8_t*>("served"), 6).ok());
    bool got = false;
    EXPECT_EQ(peer.Recv(5s, &got), "served");
    EXPECT_TRUE(got);
}

TEST(UDPServer, ClosingAReplacedConnectionLeavesTheLiveOne) {
    testsupport::LogCapture logs;
    auto srv = listen(-1);
    RawUdp peer;
    auto old = srv->GetUDPConn(local(peer.Port())).value();
    // Asking again for the same address puts a new connection in the place of the old one, so
    // Len() is still 1.
    auto live = srv->GetUDPConn(local(peer.Port())).value();
    EXPECT_EQ(srv->Len(), 1);
    ASSERT_TRUE(old->Close().ok());
    // The close queue is in order: once a later note is done, so is old's.
    RawUdp marker;
    auto m = srv->GetUDPConn(local(marker.Port())).value();
    ASSERT_TRUE(m->Close().ok());
    ASSERT_TRUE(logs.WaitFor(Sprintf("UDPServer, remove conn: %s (1).", marker.Name()), 5s));
    // Both connections share one address as their key. Closing the old one must not take out the
    // entry, which belongs to the live one by now; otherwise the datagram below would open a third
    // connection and never reach `live`.
    EXPECT_EQ(logs.Count(Sprintf("remove conn: %s ", peer.Name())), 0);
    EXPECT_EQ(srv->Len(), 1);
    ASSERT_TRUE(peer.SendTo(portOf(srv), "to live"));
    EXPECT_EQ(readText(live), "to live");
}

TEST(UDPServer, GetUDPConnOnAFullTableReturnsTheConnectionWithTheError) {
    testsupport::LogCapture logs;
    RawUdp target;
    auto adv = NewUDPServerAdv(target.Name()).value();
    // Fills the Adv server's limit of 20. No sockets stand behind these ports, since nothing is
    // sent to them.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(adv.server->GetUDPConn(local(static_cast<uint16_t>(40000 + i))).ok());
    auto over = adv.server->GetUDPConn(local(40100));
    ASSERT_FALSE(over.ok());
    // The result carries both an error and a value, so a caller that tests ok() alone would
    // overlook the connection it was given.
    EXPECT_TRUE(over.hasValue());
    EXPECT_EQ(over.error().text(), "sess, max connect over flow(20)");
    EXPECT_TRUE(logs.Has("ts.conns.Push(remoteAddr.String(), c), error: sess, max connect over flow(20).", "debug"));
}

TEST(UDPServer, AdvFailsOnAnAddressThatDoesNotResolve) {
    // Without a colon the text has no port part, and it fails before any server is made.
    auto adv = NewUDPServerAdv("no-port-here");
    ASSERT_FALSE(adv.ok());
    EXPECT_EQ(adv.error().text(), "address no-port-here: missing port in address");
}

}  // namespace
}  // namespace pellwin::qeudp
