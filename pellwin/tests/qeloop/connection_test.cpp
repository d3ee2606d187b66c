// The adapter over real engine connections: close per type, the close
// callback once, texts, totals, ResetConn and the idle check on a wheel.
#include "qerpc/qeloop/connection.h"

#include <gtest/gtest.h>

#include "baselib/common/address.h"
#include "engine_run.h"
#include "support/loopback_socket.h"

namespace pellwin::qeloop {
namespace {

using namespace std::chrono_literals;
using testing::EngineRun;
using testsupport::Socket;

LoopConnPtr firstOpened(EngineRun& run) {
    EXPECT_TRUE(run.h.Wait([&] { return !run.h.opened.empty(); }));
    std::lock_guard<std::mutex> l(run.h.mu);
    return run.h.opened.empty() ? nullptr : run.h.opened.front();
}

LoopConnPtr nthTraffic(EngineRun& run, size_t n) {
    EXPECT_TRUE(run.h.Wait([&] { return run.h.traffic.size() >= n; }));
    std::lock_guard<std::mutex> l(run.h.mu);
    return run.h.traffic.size() >= n ? run.h.traffic[n - 1] : nullptr;
}

std::string idOf(const std::string& ct, const LoopConnPtr& c) {
    return ct + "-" + c->LocalAddr()->str + "-" + c->RemoteAddr()->str;
}

TEST(Connection, ClosingTEndsThePeersStreamAndTheCallbackRunsOnce) {
    EngineRun run("tcp://127.0.0.1:0");
    Socket peer(SOCK_STREAM, run.Port());
    ASSERT_TRUE(peer.ok());
    auto lc = firstOpened(run);
    ASSERT_TRUE(lc);
    auto a = NewConnection(lc, "T", idOf("T", lc), 0, nullptr);
    int calls = 0;
    ASSERT_TRUE(a->SetCloseCB([&](const ConnectionPtr& c) {
                     ++calls;
                     EXPECT_EQ(c.get(), a.get());
                     EXPECT_FALSE(c->RemoteAddr().empty()) << "addresses stay readable in the callback";
                 }).ok());
    EXPECT_FALSE(a->IsClose());
    EXPECT_TRUE(a->Close().ok());
    EXPECT_TRUE(a->IsClose());
    EXPECT_TRUE(a->HandleClose()->Done());
    EXPECT_TRUE(peer.WaitEnd(10s));
    EXPECT_TRUE(a->Close().ok()) << "a second Close succeeds silently";
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(run.h.Wait([&] { return run.h.closed.size() == 1; }));
    uint8_t b = 0;
    EXPECT_EQ(a->Write(&b, 1).error().text(), "use close connection");
    EXPECT_EQ(a->Read(&b, 1).error().text(), "use close connection");
}

TEST(Connection, CloseAfterCloseNoCallcbSucceedsWithoutTheCallback) {
    EngineRun run("tcp://127.0.0.1:0");
    Socket peer(SOCK_STREAM, run.Port());
    auto lc = firstOpened(run);
    ASSERT_TRUE(lc);
    auto a = NewConnection(lc, "T", idOf("T", lc), 0, nullptr);
    int calls = 0;
    (void)a->SetCloseCB([&](const ConnectionPtr&) { ++calls; });
    EXPECT_TRUE(a->CloseNoCallcb().ok());
    EXPECT_TRUE(peer.WaitEnd(10s)) << "the engine connection is closed all the same";
    EXPECT_TRUE(a->Close().ok());
    EXPECT_EQ(calls, 0);
}

TEST(Connection, ClosingULeavesTheSharedSocketOpen) {
    EngineRun run("udp://127.0.0.1:0");
    Socket peer(SOCK_DGRAM, run.Port());
    ASSERT_TRUE(peer.Send(ToBytes("one")));
    auto first = nthTraffic(run, 1);
    ASSERT_TRUE(first);
    auto a = NewConnection(first, "U", idOf("U", first), 0, nullptr);
    int calls = 0;
    (void)a->SetCloseCB([&](const ConnectionPtr&) { ++calls; });
    EXPECT_TRUE(a->Close().ok());
    EXPECT_EQ(calls, 1) << "the callback runs for U too";
    // The socket still serves this peer and answers it.
    ASSERT_TRUE(peer.Send(ToBytes("two")));
    auto second = nthTraffic(run, 2);
    ASSERT_TRUE(second);
    auto b = NewConnection(second, "U", idOf("U", second), 0, nullptr);
    const Bytes answer = ToBytes("answer");
    ASSERT_TRUE(b->Write(answer.data(), answer.size()).ok());
    EXPECT_EQ(peer.Recv(10s), answer);
    EXPECT_TRUE(run.h.closed.empty()) << "no engine close for a datagram peer";
}

TEST(Connection, TextsTotalsAndNoLiveSpeed) {
    EngineRun run("tcp://127.0.0.1:0");
    Socket peer(SOCK_STREAM, run.Port());
    auto lc = firstOpened(run);
    ASSERT_TRUE(lc);
    const std::string local = lc->LocalAddr()->str, remote = lc->RemoteAddr()->str;
    auto a = NewConnection(lc, "T", idOf("T", lc), 0, nullptr);
    EXPECT_EQ(a->GetConnid(), "T-" + local + "-" + remote);
    EXPECT_EQ(a->LogPre(), a->GetConnid());
    EXPECT_EQ(a->LogPreShort(), "T-" + remote);
    EXPECT_EQ(a->String(), "T-" + common::GetPort(local) + "-" + remote);
    EXPECT_EQ(a->LocalAddr(), local);
    EXPECT_EQ(a->RemoteAddr(), remote);
    EXPECT_EQ(remote, "127.0.0.1:" + std::to_string(peer.LocalPort()));
    EXPECT_EQ(a->Type(), "T");
    EXPECT_EQ(a->GetAttr().error().text(), "not set attr");
    ASSERT_TRUE(a->SetAttr(std::string("mine")).ok());
    EXPECT_EQ(std::any_cast<std::string>(a->GetAttr().value()), "mine");
    EXPECT_TRUE(a->AutoCrypt());
    EXPECT_EQ(a->GetSeqID(), 1u);
    EXPECT_EQ(a->GetSeqID(), 2u);
    EXPECT_TRUE(a->SetReadDeadline(qetcp::Clock::now()).ok());

    const Bytes out = ToBytes("from the adapter");
    ASSERT_TRUE(a->Write(out.data(), out.size()).ok());  // from this thread: handed to the loop
    EXPECT_EQ(peer.RecvExactly(out.size(), 10s), out);
    EXPECT_EQ(a->GetSpeed().writeTotal, static_cast<int64_t>(out.size()));
    EXPECT_GT(a->GetLastActive().writeMs, 0);
    auto live = a->GetLiveSpeed();
    EXPECT_EQ(live.recvBytes + live.sendBytes + live.recvOldestMs + live.sendOldestMs, 0);
    (void)a->Close();
}

TEST(Connection, ResetConnRefreshesAddressesForUOnly) {
    EngineRun udp("udp://127.0.0.1:0");
    Socket p1(SOCK_DGRAM, udp.Port()), p2(SOCK_DGRAM, udp.Port());
    ASSERT_TRUE(p1.Send(ToBytes("1")));
    auto c1 = nthTraffic(udp, 1);
    ASSERT_TRUE(p2.Send(ToBytes("2")));
    auto c2 = nthTraffic(udp, 2);
    ASSERT_TRUE(c1 && c2);
    auto u = NewConnection(c1, "U", "u", 0, nullptr);
    EXPECT_EQ(u->RemoteAddr(), c1->RemoteAddr()->str);
    u->ResetConn(c2);
    EXPECT_EQ(u->RemoteAddr(), c2->RemoteAddr()->str);
    EXPECT_EQ(u->RemoteAddr(), "127.0.0.1:" + std::to_string(p2.LocalPort()));
    const Bytes hi = ToBytes("hi");
    ASSERT_TRUE(u->Write(hi.data(), hi.size()).ok());
    EXPECT_EQ(p2.Recv(10s), hi) << "writes follow the new connection";

    EngineRun tcp("tcp://127.0.0.1:0");
    Socket s1(SOCK_STREAM, tcp.Port());
    ASSERT_TRUE(tcp.h.Wait([&] { return tcp.h.opened.size() == 1; }));
    Socket s2(SOCK_STREAM, tcp.Port());
    ASSERT_TRUE(tcp.h.Wait([&] { return tcp.h.opened.size() == 2; }));
    auto t = NewConnection(tcp.h.opened[0], "T", "t", 0, nullptr);
    const std::string before = t->RemoteAddr();
    t->ResetConn(tcp.h.opened[1]);
    EXPECT_EQ(t->RemoteAddr(), before);
}

TEST(Connection, IdleCheckClosesASilentConnectionOnceAndNeedsAWheel) {
    timingwheel::TimingWheel wheel(std::chrono::milliseconds(10), 256);
    wheel.Start();
    EngineRun run("tcp://127.0.0.1:0");
    Socket quiet(SOCK_STREAM, run.Port());
    ASSERT_TRUE(run.h.Wait([&] { return run.h.opened.size() == 1; }));
    Socket none(SOCK_STREAM, run.Port());
    ASSERT_TRUE(run.h.Wait([&] { return run.h.opened.size() == 2; }));
    std::mutex mu;
    std::condition_variable cv;
    int closes = 0;
    auto a = NewConnection(run.h.opened[0], "T", "a", 1, &wheel);
    (void)a->SetCloseCB([&](const ConnectionPtr&) {
        std::lock_guard<std::mutex> l(mu);
        ++closes;
        cv.notify_all();
    });
    // No wheel, no idle check.
    auto b = NewConnection(run.h.opened[1], "T", "b", 1, nullptr);
    {
        std::unique_lock<std::mutex> l(mu);
        ASSERT_TRUE(cv.wait_for(l, 10s, [&] { return closes == 1; }));
    }
    EXPECT_TRUE(quiet.WaitEnd(10s));
    EXPECT_FALSE(b->IsClose());
    EXPECT_EQ(wheel.Pending(), 0u) << "the chain of checks ends with the close";
    EXPECT_EQ(closes, 1);
    (void)b->Close();
}

TEST(Engine, ForeignWritesArriveWholeAndInOrderPerWriter) {
    EngineRun run("tcp://127.0.0.1:0");
    Socket peer(SOCK_STREAM, run.Port());
    auto lc = firstOpened(run);
    ASSERT_TRUE(lc);
    constexpr int kWriters = 4, kEach = 500;
    std::vector<std::thread> ws;
    for (int w = 0; w < kWriters; ++w) {
        ws.emplace_back([&, w] {
            for (int i = 0; i < kEach; ++i) {
                uint8_t rec[3] = {static_cast<uint8_t>(w), static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
                EXPECT_TRUE(lc->Write(rec, sizeof rec).ok());
            }
        });
    }
    for (auto& t : ws) t.join();
    Bytes got = peer.RecvExactly(kWriters * kEach * 3, 20s);
    ASSERT_EQ(got.size(), size_t{kWriters * kEach * 3});
    int next[kWriters] = {};
    for (size_t k = 0; k < got.size(); k += 3) {
        int w = got[k], i = got[k + 1] << 8 | got[k + 2];
        ASSERT_LT(w, kWriters);
        EXPECT_EQ(i, next[w]++) << "writer " << w;
    }
}

TEST(Engine, AStreamThatIsNotReadStopsBeingReadInsteadOfGrowing) {
    Options opts;
    opts.WriteHighWater = 64 * 1024;
    EngineRun run("tcp://127.0.0.1:0", opts);
    // Every byte that comes in is answered tenfold, on the loop.
    run.h.onTraffic = [](const LoopConnPtr& c) {
        auto in = c->Peek(Inbound::kAll).value();
        Bytes out(in.size * 10, 0x55);
        (void)c->Discard(in.size);
        (void)c->Write(out.data(), out.size());
        return Action::None;
    };
    Socket peer(SOCK_STREAM, run.Port());
    int small = 16 * 1024;
    ::setsockopt(peer.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    // The peer sends and never reads: its sends stall once the engine stops
    // reading, long before 64 MiB of answers could pile up.
    ::fcntl(peer.fd(), F_SETFL, O_NONBLOCK);
    Bytes chunk(4096, 1);
    size_t sent = 0;
    for (int i = 0; i < 16384; ++i) {
        long n = ::send(peer.fd(), chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    EXPECT_LT(sent, size_t{16384} * 4096) << "the engine kept reading a peer that reads nothing";
}

TEST(Engine, StopClosesConnectionsAndLaterWritesFail) {
    auto run = std::make_unique<EngineRun>("tcp://127.0.0.1:0");
    Socket peer(SOCK_STREAM, run->Port());
    auto lc = firstOpened(*run);
    ASSERT_TRUE(lc);
    run->Stop();
    EXPECT_TRUE(run->result.ok());
    EXPECT_EQ(run->h.shutdowns, 1);
    EXPECT_EQ(run->h.closed.size(), 1u) << "OnClose for every connection at the end";
    EXPECT_TRUE(peer.WaitEnd(10s));
    uint8_t b = 1;
    EXPECT_FALSE(lc->Write(&b, 1).ok()) << "a write after the end fails, never hangs";
    EXPECT_TRUE(lc->Close().ok());
    run.reset();
    EXPECT_FALSE(lc->Write(&b, 1).ok()) << "also once the engine is gone";
}

TEST(Engine, BindFailuresAndBadURLs) {
    testing::Recorder h;
    EXPECT_FALSE(qeloop::Run(h, "http://127.0.0.1:0", {}).ok());
    EXPECT_FALSE(qeloop::Run(h, "tcp://999.1.1.1:0", {}).ok());
    EngineRun run("tcp://127.0.0.1:0");
    auto st = qeloop::Run(h, "tcp://" + run.addr, {});
    ASSERT_FALSE(st.ok()) << "the port is taken (no port reuse asked)";
    EXPECT_NE(st.error().text().find("listen"), std::string::npos) << st.error().text();
    EXPECT_EQ(h.shutdowns, 0) << "no boot, no shutdown";
}

}  // namespace
}  // namespace pellwin::qeloop
