// The event-loop RPC server over real sockets: the codec on the wire, the
// mended frame handling, idle closes, short connections, a full table,
// dispatch modes, datagram peers, Stop and the settings.
#include "qerpc/rpcloopserver.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

#include "loop_run.h"
#include "peer_client.h"
#include "qerpc/packets/readers.h"
#include "support/loopback_socket.h"
#include "support/echo_module.h"
#include "support/log_capture.h"
#include "support/overlap.h"
#include "support/run_key.h"

namespace pellwin::qerpc {
namespace {

using namespace std::chrono_literals;
using ostrel::testsupport::waitUntil;
using testsupport::Socket;
using testing::LoopRun;
using testsupport::EchoController;
using testsupport::EchoService;
using testsupport::Overlap;
using testsupport::MakeReq;
using testsupport::RunKey;

// Runs a real server per test through LoopRun, drives it with a raw peer client and judges it by
// the bytes that come back, the log, the session count and the callbacks. Setup callbacks set the
// server's fields before the serving thread starts. State that callbacks write, such as a Counter,
// is declared ahead of the LoopRun, so it is destroyed only after the server has been stopped and
// joined. Where a test must know that earlier input has been handled, it usually sends a heartbeat
// and reads the reply.
constexpr uint64_t kEcho = 20;
// Port 0 lets the system pick a free port, so servers in one test can run side by side; dial asks
// the run for the port it got.
const char* kURL = "tcp://127.0.0.1:0";

Bytes payload(const std::string& text, int64_t n = 0) { return ToBytes(MakeReq(text, n).SerializeAsString()); }
// A complete frame for kEcho under the run's key. datagram() reuses the same bytes behind its
// two-byte prefix.
Bytes request(uint64_t seq, int64_t n = 0) { return qerpc_peer::CmdFrame({kEcho, seq, payload("x", n)}, RunKey()); }
const Bytes kHeartbeat{0x38, 0x00};

// A failed connect is reported but does not stop the test; the client is returned all the same.
std::unique_ptr<qerpc_peer::PeerClient> dial(const LoopRun& run) {
    auto c = std::make_unique<qerpc_peer::PeerClient>();
    std::string error;
    EXPECT_TRUE(c->Connect("tcp", run.Port(), {}, error)) << error;
    return c;
}

packets::CmdPacket* asCmd(Result<packets::PacketPtr>&&) = delete;  // the packet would go with it
// The pointer belongs to r, so callers keep the result in a named variable for as long as they use
// the packet. A failed read gives null.
packets::CmdPacket* asCmd(const Result<packets::PacketPtr>& r) {
    return r.ok() ? packets::PacketAs<packets::CmdPacket>(r.value()) : nullptr;
}

// Counts calls of a callback and lets the test wait for them.
struct Counter {
    std::mutex mu;
    std::condition_variable cv;
    int n = 0;
    std::vector<RPCConnPtr> seen;
    // The callback holds a bare pointer to this Counter, which therefore has to outlive the server
    // that calls it.
    qetcp::CloseCallback cb() {
        return [this](const RPCConnPtr& c) {
            std::lock_guard<std::mutex> l(mu);
            ++n;
            // Keeping the pointer holds the connection object after its close, so a test can still
            // ask for its address.
            seen.push_back(c);
            cv.notify_all();
        };
    }
    // Satisfied by want calls or more; a test that needs the exact number follows up with Get.
    bool WaitFor(int want, std::chrono::seconds t = 10s) {
        std::unique_lock<std::mutex> l(mu);
        return cv.wait_for(l, t, [&] { return n >= want; });
    }
    int Get() {
        std::lock_guard<std::mutex> l(mu);
        return n;
    }
};

TEST(LoopServer, AFrameByteByByteGivesOneDispatch) {
    auto ctl = std::make_shared<EchoController>();
    LoopRun run(kURL, 0, [&](RPCLoopServer& s) { s.Service = EchoService(kEcho, ctl); });
    auto c = dial(run);
    Bytes f = request(9, 4);
    // One send per byte makes the server cope with a frame whose header and body are still
    // incomplete.
    for (uint8_t b : f) ASSERT_TRUE(c->SendRaw(Bytes{b}));
    auto got = c->ReadPacket(10s, RunKey());
    auto a = asCmd(got);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->CmdSeq, 9u);
    ASSERT_TRUE(c->SendHeartbeat());
    // Replies are read in the order they arrive, so a second answer sent before this heartbeat's
    // would show up here instead.
    EXPECT_EQ(c->ReadFrame(10s), kHeartbeat) << "nothing else was answered";
    EXPECT_EQ(ctl->reqs.load(), 1);
}

TEST(LoopServer, FirstByteChecksOnTheWire) {
    struct Row {
        uint8_t first;
        const char* warn;  // null: heartbeat answered
    };
    const Row rows[] = {
        {0x38, nullptr},
        {0x39, "flag: 9, not support in types: 3, value: 39"},
        {0x1A, "types: 1, not support, value: 1a"},
    };
    testsupport::LogCapture logs;
    LoopRun run(kURL, 0, nullptr);
    // Connected before the bad bytes are sent, to show at the end that closing those connections
    // leaves this one served.
    auto bystander = dial(run);
    for (const auto& r : rows) {
        auto c = dial(run);
        // The log texts show how the first byte is split: 0x39 is type 3 with flag 9, and 0x1A is
        // refused for its type 1.
        ASSERT_TRUE(c->SendRaw(Bytes{r.first, 0x00}));
        if (!r.warn) {
            EXPECT_EQ(c->ReadFrame(10s), kHeartbeat);
            continue;
        }
        EXPECT_TRUE(c->WaitEnd(10s)) << "closed for " << int(r.first);
        EXPECT_TRUE(logs.WaitFor(std::string("OnTraffic, close connection: ") + r.warn, 10s, 1, "warn"));
    }
    ASSERT_TRUE(bystander->SendHeartbeat());
    EXPECT_EQ(bystander->ReadFrame(10s), kHeartbeat) << "the other connections never notice";
}

TEST(LoopServer, ThreeFramesInOneWriteAreAllHandledInOrder) {
    std::mutex mu;
    std::vector<uint64_t> seqs;
    LoopRun run(kURL, 0, [&](RPCLoopServer& s) {
        // Both settings are needed for handling in order: with RunTK on, order mode is served as a
        // task per packet, as the DispatchModes rows show.
        s.RunTK = false;
        s.SetPktMode(kModeOrder);
        s.CmdCB = [&](packets::CmdPacket& p, const RPCConnPtr& conn) -> Status {
            {
                std::lock_guard<std::mutex> l(mu);
                seqs.push_back(p.CmdSeq);
            }
            (void)WriteResp(*conn, p, nullptr);
            return Ok();
        };
    });
    auto c = dial(run);
    Bytes three;
    // The three frames are joined into one buffer, so the server has to go on to the next frame
    // without waiting for more data to arrive.
    for (uint64_t s = 1; s <= 3; ++s) Append(three, request(s));
    ASSERT_TRUE(c->SendRaw(three));
    for (uint64_t s = 1; s <= 3; ++s) {
        auto got = c->ReadPacket(10s, RunKey());
        auto a = asCmd(got);
        ASSERT_NE(a, nullptr) << "answer " << s;
        EXPECT_EQ(a->CmdSeq, s);
    }
    // The vector is written from the server's thread, so the test takes the same lock to read it.
    std::lock_guard<std::mutex> l(mu);
    EXPECT_EQ(seqs, (std::vector<uint64_t>{1, 2, 3}));
}

TEST(LoopServer, AFrameThatDoesNotParseIsDroppedAndTheNextIsHandled) {
    testsupport::LogCapture logs;
    auto ctl = std::make_shared<EchoController>();
    Counter disc;
    LoopRun run(kURL, 0, [&](RPCLoopServer& s) {
        s.Service = EchoService(kEcho, ctl);
        s.DisconnectCB = disc.cb();
    });
    auto c = dial(run);
    // A command frame whose flag byte names cipher 7.
    Bytes bad{0x48, 0x03, 0x01, 0x14, 0x1C};
    // The length byte 0x03 covers the three bytes after it, so the bad frame ends where the good
    // one begins. That boundary is what lets the server drop one and handle the other.
    Bytes both = bad;
    Append(both, request(2, 5));
    ASSERT_TRUE(c->SendRaw(both));
    auto got = c->ReadPacket(10s, RunKey());
    auto a = asCmd(got);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->CmdSeq, 2u);
    EXPECT_TRUE(logs.Has("OnTraffic, drop frame:", "debug"));
    EXPECT_TRUE(logs.Has("crypt type not support: 7", "debug"));
    // Dropping a frame is not a disconnect: the callback has not run and the session is still
    // counted.
    EXPECT_EQ(disc.Get(), 0);
    EXPECT_EQ(run.srv->Count(), 1);
}

TEST(LoopServer, AnOverLimitLengthClosesBeforeAnyBody) {
    testsupport::LogCapture logs;
    LoopRun run(kURL, 0, nullptr);
    auto c = dial(run);
    // The four bytes after the first are a varint, low seven bits first: 1 + 0 + 0 + 4 * 2097152 =
    // 8388609, one over the limit of 8388608. No body follows, so the close can only come from the
    // length.
    ASSERT_TRUE(c->SendRaw(Bytes{0x48, 0x81, 0x80, 0x80, 0x04}));
    EXPECT_TRUE(c->WaitEnd(10s));
    EXPECT_TRUE(logs.Has("OnTraffic, close connection: Length(8388609) over 8388608", "warn"));
}

TEST(LoopServer, IdleConnectionsAndTheSwitchesThatKeepThemOpen) {
    Counter closedA, closedB, closedC;
    // Three servers differ only in how the time-out is set: a closes after 2 seconds, b is given 2
    // but switches it off, and c starts with 0.
    LoopRun a(kURL, 2, [&](RPCLoopServer& s) { s.DisconnectCB = closedA.cb(); });
    LoopRun b(kURL, 2, [&](RPCLoopServer& s) {
        s.DisableTimeout();
        s.DisconnectCB = closedB.cb();
    });
    LoopRun c(kURL, 0, [&](RPCLoopServer& s) { s.DisconnectCB = closedC.cb(); });
    auto silent = dial(a);
    auto busy = dial(a);
    auto silentB = dial(b);
    auto silentC = dial(c);
    ASSERT_TRUE(silentB->SendHeartbeat());
    ASSERT_TRUE(silentC->SendHeartbeat());
    // The replies prove that b and c have these connections in service before the idle period is
    // measured.
    EXPECT_EQ(silentB->ReadFrame(10s), kHeartbeat);
    EXPECT_EQ(silentC->ReadFrame(10s), kHeartbeat);
    // Data on `busy` (pacing: a heartbeat each 200 ms) while `silent`, made
    // at the same time, waits for its idle close after two seconds: the data
    // keeps `busy` open past the same time-out.
    int beats = 0;
    // The condition doubles as the traffic source: each poll sends one heartbeat on busy, reads
    // its reply, and then looks whether a has closed a connection.
    ASSERT_TRUE(waitUntil(
        [&] {
            EXPECT_TRUE(busy->SendHeartbeat());
            EXPECT_EQ(busy->ReadFrame(10s), kHeartbeat) << "heartbeat " << beats;
            ++beats;
            return closedA.Get() >= 1;
        },
        30s, 200ms));
    EXPECT_TRUE(silent->WaitEnd(10s));
    ASSERT_TRUE(closedA.WaitFor(1));
    ASSERT_TRUE(busy->SendHeartbeat());
    EXPECT_EQ(busy->ReadFrame(10s), kHeartbeat);
    // One of a's two connections is gone and the one left is busy, which has just been answered.
    EXPECT_EQ(a.srv->Count(), 1);
    for (auto* quiet : {silentB.get(), silentC.get()}) {
        ASSERT_TRUE(quiet->SendHeartbeat());
        EXPECT_EQ(quiet->ReadFrame(10s), kHeartbeat) << "never closed for idleness";
    }
    // Each LoopRun has its own wheel, so a's running idle timers cannot show up in these counts.
    EXPECT_EQ(b.wheel->Pending(), 0u) << "no idle timer without a time-out";
    EXPECT_EQ(c.wheel->Pending(), 0u);
    EXPECT_EQ(closedB.Get(), 0);
    EXPECT_EQ(closedC.Get(), 0);
    EXPECT_EQ(closedA.Get(), 1) << "DisconnectCB runs once";
    // The peer's own close reaches DisconnectCB once too.
    busy.reset();
    // The count goes from 1, the idle close of silent, to 2 for the client that has just gone
    // away.
    ASSERT_TRUE(closedA.WaitFor(2));
    EXPECT_EQ(a.srv->Count(), 0);
    a.Finish();
    // Finish has joined the serving thread and no session was left open, so stopping must not add
    // a third call.
    EXPECT_EQ(closedA.Get(), 2);
}

TEST(LoopServer, ReadTimeoutSetterBounds) {
    struct Row {
        int64_t set;
        int64_t want;
    };
    // Only values strictly between 10 and 900 are taken: 11 and 899 are stored, while 10, 900, 0
    // and -5 leave the 45 from construction in place.
    const Row rows[] = {{10, 45}, {900, 45}, {11, 11}, {899, 899}, {0, 45}, {-5, 45}};
    for (const auto& r : rows) {
        // A fresh server for each row, so a value kept from an earlier row cannot pass for the
        // original 45. It is never served, so it needs no wheel.
        auto s = NewRPCLoopServer(kURL, 45, nullptr);
        ASSERT_TRUE(s.ok());
        s.value()->SetReadTimeout(r.set);
        EXPECT_EQ(s.value()->ReadTimeout, r.want) << r.set;
        s.value()->DisableTimeout();
        EXPECT_EQ(s.value()->ReadTimeout, 0);
    }
}

TEST(LoopServer, ShortConnectionsKeepNoBookkeeping) {
    auto ctl = std::make_shared<EchoController>();
    Counter opened, closed;
    LoopRun run(kURL, 2, [&](RPCLoopServer& s) {
        // The time-out of 2 is set on purpose: the empty wheel checked below then comes from the
        // short-connection setting and not from a missing time-out.
        s.Service = EchoService(kEcho, ctl);
        s.SetShortConn(true);
        s.ConnectCB = opened.cb();
        s.DisconnectCB = closed.cb();
    });
    {
        auto c = dial(run);
        for (uint64_t s = 1; s <= 3; ++s) {
            ASSERT_TRUE(c->SendCmd({kEcho, s, payload("short")}, RunKey()));
            auto got = c->ReadPacket(10s, RunKey());
            auto a = asCmd(got);
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->CmdSeq, s);
            // The connection is open and has just been answered, yet it is not in the session
            // table.
            EXPECT_EQ(run.srv->Count(), 0);
        }
        EXPECT_EQ(run.wheel->Pending(), 0u) << "no idle timer";
    }
    // The peer's close: still nothing to report. A later connection shows
    // the close went by.
    auto next = dial(run);
    ASSERT_TRUE(next->SendHeartbeat());
    EXPECT_EQ(next->ReadFrame(10s), kHeartbeat);
    EXPECT_EQ(run.srv->Count(), 0);
    EXPECT_EQ(opened.Get(), 0);
    EXPECT_EQ(closed.Get(), 0);
}

// A server whose session table is small enough to fill.
class SmallTableServer : public RPCLoopServer {
public:
    SmallTableServer(int32_t limit, timingwheel::TimingWheel* wheel)
        : RPCLoopServer(qetcp::ParseURL(kURL).value(), 0, wheel) {
        (void)checkURL();
        // Set in the constructor, so the small table is in place before LoopRun starts the serving
        // thread.
        sess = sess::NewSessions<qeloop::ConnectionPtr>(limit);
        sess->UseCmap(true);
    }
};

TEST(LoopServer, AFullTableClosesTheNewConnection) {
    // The callback decides when the table is consulted: with ConnectCB set the new connection is
    // refused on opening, without it only when its first data arrives.
    for (bool withConnectCB : {true, false}) {
        SCOPED_TRACE(withConnectCB ? "at OnOpen" : "at the first traffic");
        Counter opened;
        // Declared before run because the server keeps using this wheel until run has stopped it;
        // the wheel inside LoopRun is not the one given to this server.
        auto wheel = std::make_unique<timingwheel::TimingWheel>(10ms, 64);
        LoopRun run("", 0, [&](RPCLoopServer& s) {
            if (withConnectCB) s.ConnectCB = opened.cb();
        }, std::make_unique<SmallTableServer>(2, wheel.get()));
        auto one = dial(run);
        auto two = dial(run);
        for (auto* c : {one.get(), two.get()}) {
            // Without ConnectCB a connection enters the table only with its first traffic, so both
            // must complete a heartbeat before the table counts as full.
            ASSERT_TRUE(c->SendHeartbeat());
            ASSERT_EQ(c->ReadFrame(10s), kHeartbeat);
        }
        EXPECT_EQ(run.srv->Count(), 2);
        auto third = dial(run);
        if (!withConnectCB) {
            // Sent only in this case, as it is what triggers the refusal; with ConnectCB the
            // server closes without any data from the client.
            ASSERT_TRUE(third->SendHeartbeat());
        }
        EXPECT_TRUE(third->WaitEnd(10s));
        EXPECT_EQ(run.srv->Count(), 2);
        if (withConnectCB) {
            // The refused connection must not be announced: the callback ran for the two that fit.
            EXPECT_EQ(opened.Get(), 2);
        }
        run.Finish();
    }
}

TEST(LoopServer, DispatchModes) {
    struct Row {
        const char* name;
        bool runTK;
        Mode mode;
        Mode served;
        // The limits count handlers running at the same moment. For instance, the order row allows
        // 1 per connection, while its -1 overall leaves the total unchecked.
        int mostPerConn;  // -1: more than one
        int mostOverall;
    };
    const Row rows[] = {
        {"order", false, kModeOrder, kModeOrder, 1, -1},
        {"RunTK turns order into a task per packet", true, kModeOrder, kModeGo, -1, -1},
        {"a task per packet", false, kModeGo, kModeGo, -1, -1},
        {"one pool", false, kModeWorker, kModeWorker, 1, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Overlap o;
        // Gives 1 for rows where a connection must not overlap itself and 2 for the -1 rows, where
        // the test later demands more than one at a time.
        o.wantPerConn = row.mostPerConn > 0 ? 1 : 2;
        auto pool = NewWorkerPool(10, 1000);
        // The pool is started before the server is built and declared ahead of run, so it exists
        // for as long as the server may hand it work.
        pool->Start();
        LoopRun run(kURL, 0, [&](RPCLoopServer& s) {
            s.RunTK = row.runTK;
            s.SetPktMode(row.mode);
            s.SetWorkerPool(pool.get());
            s.CmdCB = o.callback();
        });
        // The mode actually served can differ from the one set: RunTK with order mode reports
        // kModeGo.
        EXPECT_EQ(run.srv->GetMode(), row.served);
        // Four connections on their own threads, four requests each at once.
        std::vector<std::thread> ts;
        std::atomic<int> answered{0};
        for (int k = 0; k < 4; ++k) {
            ts.emplace_back([&] {
                auto c = dial(run);
                Bytes four;
                // Sending all four together puts them before the server at once, so handlers of
                // one connection get the chance to overlap.
                for (uint64_t s = 1; s <= 4; ++s) Append(four, request(s));
                c->SendRaw(four);
                for (int i = 0; i < 4; ++i)
                    if (!c->ReadFrame(20s).empty()) answered.fetch_add(1);
            });
        }
        for (auto& t : ts) t.join();
        // Four connections times four requests; each frame read counts, whatever order the answers
        // come in.
        EXPECT_EQ(answered.load(), 16);
        int perConn = o.MostPerConnection();
        std::lock_guard<std::mutex> l(o.mu);
        if (row.mostPerConn > 0) {
            EXPECT_EQ(perConn, row.mostPerConn);
        } else {
            EXPECT_GT(perConn, 1);
        }
        // Only the worker row bounds the total: its single pool runs one handler at a time over
        // all four connections.
        if (row.mostOverall > 0) {
            EXPECT_EQ(o.most, row.mostOverall);
        }
        run.Finish();
    }
}

TEST(LoopServer, InOrderModeABlockedHandlerHoldsOnlyItsOwnLoop) {
    // With one loop the blocked handler would hold up every connection, and there would be nothing
    // to observe.
    if (AvailableCpus() < 2) GTEST_SKIP() << "one event loop only";
    std::mutex mu;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> servedMeanwhile{0};
    LoopRun run(kURL, 0, [&](RPCLoopServer& s) {
        s.RunTK = false;
        s.SetPktMode(kModeOrder);
        s.CmdCB = [&](packets::CmdPacket& p, const RPCConnPtr& conn) -> Status {
            // Sequence 1 marks the one request that waits for release; the other clients send 2
            // and are answered at once.
            if (p.CmdSeq == 1) {
                std::unique_lock<std::mutex> l(mu);
                cv.wait(l, [&] { return release; });
            } else {
                servedMeanwhile.fetch_add(1);
            }
            (void)WriteResp(*conn, p, nullptr);
            return Ok();
        };
    });
    auto blocked = dial(run);
    ASSERT_TRUE(blocked->SendCmd({kEcho, 1, {}}, RunKey()));
    // Connections land on loops by the kernel's hash; twenty of them reach
    // another loop with certainty for any practical purpose.
    std::vector<std::unique_ptr<qerpc_peer::PeerClient>> others;
    for (int i = 0; i < 20; ++i) {
        others.push_back(dial(run));
        ASSERT_TRUE(others.back()->SendCmd({kEcho, 2, {}}, RunKey()));
    }
    bool some = false;
    for (auto& o : others) {
        // A client on the blocked loop gets nothing within 2 seconds and the next is tried; a
        // single answer from another loop is enough.
        if (!o->ReadFrame(2s).empty()) {
            some = true;
            break;
        }
    }
    EXPECT_TRUE(some) << "no other loop was served while one handler blocked";
    EXPECT_GT(servedMeanwhile.load(), 0);
    {
        // The handler must be let go before the test ends, as the server's thread could not be
        // joined while it waits.
        std::lock_guard<std::mutex> l(mu);
        release = true;
    }
    cv.notify_all();
    // The held request is answered after all, so blocking delayed it without losing it.
    EXPECT_FALSE(blocked->ReadFrame(10s).empty());
}

Bytes datagram(uint64_t seq, int64_t n) {
    Bytes d{'Q', 'p'};
    Append(d, request(seq, n));
    return d;
}

TEST(LoopServer, DatagramPeersGetAnAdapterEachAndABadOneForgetsOnlyItsPeer) {
    testsupport::LogCapture logs;
    auto ctl = std::make_shared<EchoController>();
    Counter closed;
    LoopRun run("udp://127.0.0.1:0", 0, [&](RPCLoopServer& s) {
        s.Service = EchoService(kEcho, ctl);
        s.DisconnectCB = closed.cb();
    });
    constexpr int kPeers = 50;
    std::vector<std::unique_ptr<Socket>> peers;
    // Each peer has its own socket and so its own port, which is how the server can tell fifty
    // peers on one address apart.
    for (int i = 0; i < kPeers; ++i) peers.push_back(std::make_unique<Socket>(SOCK_DGRAM, run.Port()));
    auto askAll = [&](uint64_t seq) {
        for (int i = 0; i < kPeers; ++i) {
            // Peer 7 is reset before the second round, and its slot is skipped.
            if (!peers[static_cast<size_t>(i)]) continue;
            ASSERT_TRUE(peers[static_cast<size_t>(i)]->Send(datagram(seq, i)));
            Bytes got = peers[static_cast<size_t>(i)]->Recv(10s);
            auto p = packets::UnpackUDPQERPC(got);
            auto* a = p.ok() ? packets::PacketAs<packets::CmdPacket>(p.value()) : nullptr;
            ASSERT_NE(a, nullptr) << "peer " << i;
            qerpctest::Resp resp;
            ASSERT_TRUE(resp.ParseFromArray(a->Payload.data(), static_cast<int>(a->Payload.size())));
            // The request carried the peer's index, so an answer sent to the wrong socket shows a
            // different number.
            EXPECT_EQ(resp.n(), i) << "its own answer";
            EXPECT_EQ(a->CmdSeq, seq);
        }
    };
    askAll(1);
    EXPECT_EQ(run.srv->Count(), kPeers);
    // The same first byte that closes a TCP connection in FirstByteChecksOnTheWire, here behind
    // the datagram prefix.
    ASSERT_TRUE(peers[7]->Send(Bytes{'Q', 'p', 0x1A, 0x00}));
    ASSERT_TRUE(closed.WaitFor(1));
    EXPECT_TRUE(logs.Has("OnTraffic, close connection: types: 1, not support, value: 1a", "warn"));
    // 50 - 1 = 49: only the sender of the bad datagram loses its session.
    EXPECT_EQ(run.srv->Count(), kPeers - 1);
    {
        // seen is filled by the server's callback, so it is read under the Counter's lock.
        std::lock_guard<std::mutex> l(closed.mu);
        EXPECT_EQ(closed.seen[0]->RemoteAddr(), "127.0.0.1:" + std::to_string(peers[7]->LocalPort()));
    }
    peers[7].reset();
    askAll(2);  // the socket and the other peers go on
    EXPECT_EQ(run.srv->Count(), kPeers - 1);
    EXPECT_EQ(closed.Get(), 1);
}

TEST(LoopServer, StopEndsServeAndReleasesThePool) {
    testsupport::LogCapture logs;
    auto pool = NewWorkerPool(10, 100);
    pool->Start();
    auto s = NewRPCLoopServer(kURL, 0, nullptr);
    ASSERT_TRUE(s.ok());
    auto& srv = *s.value();
    srv.SetWorkerPool(pool.get());
    // Starts as an error, so the check after the join passes only if Serve really returned
    // success.
    Status served = Error("not yet");
    std::thread serving([&] { served = srv.Serve(); });
    // Serve logs this line as it starts, so Stop is not called on a server whose thread has yet to
    // enter Serve.
    ASSERT_TRUE(logs.WaitFor("RPCLoopServer.Serve", 10s));
    srv.Stop();
    serving.join();
    EXPECT_TRUE(served.ok());
    EXPECT_TRUE(pool->Released());
    // No mode was set here, so mode 1 in the line is also the default: a task per packet.
    EXPECT_EQ(logs.Count("RPCLoopServer.Serve, uri: tcp://127.0.0.1:0, mode: 1(0,order; 1, go; 2, worker), short: "
                         "false, runing...",
                         "info"),
              1);
    EXPECT_TRUE(logs.Has("RPCLoopServer: tcp://127.0.0.1:0, workerPool is release, OnShutdown is Call.", "debug"));
    EXPECT_TRUE(srv.Addr().empty());
}

TEST(LoopServer, SchemesAndTheMqttURL) {
    testsupport::LogCapture logs;
    struct Row {
        const char* url;
        const char* error;
        const char* ct;
    };
    const Row rows[] = {{"tcp://127.0.0.1:0", nullptr, "T"},
                        {"udp://127.0.0.1:0", nullptr, "U"},
                        {"mqtt://127.0.0.1:0", nullptr, "M"},
                        {"http://127.0.0.1:0", "not support: http", nullptr},
                        {"tls://127.0.0.1:0", "not support: tls", nullptr}};
    for (const auto& r : rows) {
        auto s = NewRPCLoopServer(r.url, 0, nullptr);
        EXPECT_EQ(s.ok(), r.error == nullptr) << r.url;
        if (r.error) {
            EXPECT_EQ(s.error().text(), r.error);
            // The result can hold an error and a server together, so callers must test ok() and
            // not the presence of a value.
            EXPECT_TRUE(s.hasValue()) << "the server comes back beside the error";
        }
    }
    auto m = NewRPCLoopServer("mqtt://127.0.0.1:0", 0, nullptr);
    ASSERT_TRUE(m.ok());
    // An mqtt URL is accepted at construction, but Serve only logs that it is unsupported and
    // returns success, so it can run on the test's own thread.
    EXPECT_TRUE(m.value()->Serve().ok()) << "returns at once";
    EXPECT_TRUE(logs.Has("RPCLoopServer, not support: mqtt://127.0.0.1:0.", "error"));
}

TEST(LoopServer, UnregisteredCommandsAreAnsweredAndLoggedAtDebug) {
    testsupport::LogCapture logs;
    LoopRun run(kURL, 0, nullptr);
    auto c = dial(run);
    ASSERT_TRUE(c->SendCmd({77, 7, {}}, RunKey()));
    auto got = c->ReadPacket(10s, RunKey());
    auto a = asCmd(got);
    ASSERT_NE(a, nullptr);
    // No service is set, so command 77 has no handler; the client still gets an answer, with code
    // 1, instead of silence.
    EXPECT_EQ(a->Code, 1u);
    // The answer's arrival does not prove that the line is already logged, so the test waits for
    // it.
    EXPECT_TRUE(logs.WaitFor("handlePacket, error: ", 10s, 1, "debug"));
    EXPECT_TRUE(logs.Has("not find cmdid: 77 register", "debug"));
}

TEST(LoopServer, CommandsReachTheProfiler) {
    auto ctl = std::make_shared<EchoController>();
    auto prof = NewRpcProf(100, 100);
    LoopRun run(kURL, 0, [&](RPCLoopServer& s) {
        s.Service = EchoService(kEcho, ctl);
        s.ProfHandle(*prof);
    });
    auto c = dial(run);
    ASSERT_TRUE(c->SendCmd({kEcho, 1, payload("p")}, RunKey()));
    auto got = c->ReadPacket(10s, RunKey());
    ASSERT_NE(asCmd(got), nullptr);
    (void)waitUntil([&] { return prof->GetProfNotCalls().Count > 0; });
    // The wait above ends at the first recorded call or gives up in silence; this check fails if
    // there were none or more than one.
    EXPECT_EQ(prof->GetProfNotCalls().Count, 1);
}

}  // namespace
}  // namespace pellwin::qerpc
