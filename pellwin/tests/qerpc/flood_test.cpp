// A flood of datagrams (20,000 a second for 5 s) at a UDP server and at a
// UDP client at once: their routing runs on the shared executor, so the
// process's threads stay within its bound plus a few, memory stays bounded,
// nothing crashes and both still answer a normal call afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "support/proc_figures.h"
#include "qerpc/rpcudpserver.h"
#include "qerpc/udpcliconn.h"
#include "support/log_capture.h"
#include "testsupport/wait.h"
#include "udp_support.h"

namespace pellwin::qerpc::testing {
namespace {

using namespace std::chrono_literals;
using pellwin::testsupport::raiseFdLimit;
using pellwin::testsupport::rssKiB;
using pellwin::testsupport::threadCount;
using pellwin::testsupport::ThreadSampler;
using testsupport::MakeReq;

// Sends `perSecond` datagrams a second for `seconds`, in 10 ms batches.
void flood(const std::function<void(uint64_t)>& send, int perSecond, int seconds) {
    const int perBatch = perSecond / 100;
    auto next = std::chrono::steady_clock::now();
    uint64_t seq = 1;
    for (int batch = 0; batch < seconds * 100; ++batch) {
        for (int i = 0; i < perBatch; ++i) send(seq++);
        next += 10ms;
        // pacing of the sender, not a wait for the code under test
        std::this_thread::sleep_until(next);
    }
}

TEST(Flood, UdpServerAndClientKeepThreadsAndMemoryBounded) {
    auto ctl = std::make_shared<testsupport::EchoController>();
    auto svc = testsupport::EchoService(kEcho, ctl);

    ServerConfig cfg;
    cfg.Service = svc;
    auto made = NewRPCUDPServer("127.0.0.1", 0, -1, cfg);
    ASSERT_TRUE(made.ok()) << made.error().text();
    auto srv = made.value();
    std::thread serving([&] { srv->Serve(); });
    const uint16_t srvPort = srv->UDPServer->LocalEndpoint().port();

    auto peer = StartUdpPeer(false);
    auto cli = DailUDP(AddrOf(peer->Port()), svc, 60, nullptr);
    ASSERT_TRUE(cli.ok()) << cli.error().text();
    auto client = cli.value();
    // The peer learns the client's address from a first call.
    ASSERT_TRUE(client->Invoke(Context::Background(), kEcho, MakeReq("hello")).ok());

    const size_t bound = SharedExecutor().Bounds().threads;
    const size_t before = threadCount();
    const long rssBefore = rssKiB();
    std::atomic<bool> flooding{true};
    std::atomic<size_t> most{0};
    std::atomic<long> rssMost{0};
    std::thread sampler([&] {
        (void)ostrel::testsupport::waitUntil(
            [&] {
                size_t n = threadCount();
                if (n > most.load()) most.store(n);
                long r = rssKiB();
                if (r > rssMost.load()) rssMost.store(r);
                return !flooding.load();
            },
            120s, 2ms);
    });

    const std::string toServer = DatagramRequest(kEcho, 1, MakeReq("flood"));
    std::vector<uint8_t> toClientBytes(toServer.begin(), toServer.end());
    RawUdp sender;
    std::thread atServer([&] { flood([&](uint64_t) { (void)sender.SendTo(srvPort, toServer); }, 20000, 5); });
    std::thread atClient([&] { flood([&](uint64_t) { (void)peer->SendDatagram(toClientBytes); }, 20000, 5); });
    atServer.join();
    atClient.join();
    flooding.store(false);
    sampler.join();

    RecordProperty("threads_before", static_cast<int>(before));
    RecordProperty("threads_most", static_cast<int>(most.load()));
    RecordProperty("rss_growth_KiB", static_cast<int>(rssMost.load() - rssBefore));
    // Within the executor's bound plus the test's own threads, the peer's,
    // the server's and client's loops and the runtime's few.
    EXPECT_LE(most.load(), bound + before + 16) << "threads before: " << before;
    EXPECT_LT(rssMost.load() - rssBefore, 1024L * 1024) << "KiB grown by the flood";

    // Both still answer once the backlog is gone.
    EXPECT_TRUE(ostrel::testsupport::waitUntil([&] { return SharedExecutor().Stats().queued == 0; }, 120s));
    auto direct = DailUDP(AddrOf(srvPort), svc, 60, nullptr);
    ASSERT_TRUE(direct.ok()) << direct.error().text();
    direct.value()->SyncWriteTimeoutMs = 10000;
    auto a = direct.value()->Invoke(Context::Background(), kEcho, MakeReq("after the flood"));
    ASSERT_TRUE(a.ok()) << a.error().text();
    EXPECT_EQ(static_cast<const qerpctest::Resp&>(*a.value().Message).text(), "after the flood");
    client->SyncWriteTimeoutMs = 10000;
    // The client's own queue may still hold the flood's backlog, and a
    // datagram link drops an answer that arrives while it is full: a lost
    // answer is asked for again.
    auto b = client->Invoke(Context::Background(), kEcho, MakeReq("client after the flood"));
    for (int retry = 0; retry < 3 && !b.ok(); ++retry)
        b = client->Invoke(Context::Background(), kEcho, MakeReq("client after the flood"));
    EXPECT_TRUE(b.ok()) << b.error().text();
    if (b.ok()) {
        EXPECT_EQ(static_cast<const qerpctest::Resp&>(*b.value().Message).text(), "client after the flood");
    }

    (void)direct.value()->Close();
    (void)client->Close();
    srv->Stop();
    serving.join();
}

// Garbage from many senders (20,000 datagrams in 2 s from 1,000 sockets):
// no sender starts a thread, each garbage session goes at once, and a real
// caller is answered while the flood runs.
TEST(Flood, GarbageFromManySendersKeepsThreadsBoundedAndServesARealCaller) {
    auto ctl = std::make_shared<testsupport::EchoController>();
    auto svc = testsupport::EchoService(kEcho, ctl);
    ServerConfig cfg;
    cfg.Service = svc;
    auto made = NewRPCUDPServer("127.0.0.1", 0, 2048, cfg);
    ASSERT_TRUE(made.ok()) << made.error().text();
    auto srv = made.value();
    std::thread serving([&] { srv->Serve(); });
    struct StopAtEnd {
        RPCUDPServerPtr srv;
        std::thread& serving;
        ~StopAtEnd() {
            srv->Stop();
            serving.join();
        }
    } stopAtEnd{srv, serving};
    const uint16_t srvPort = srv->UDPServer->LocalEndpoint().port();

    // A real caller. A datagram link may drop a request or an answer in a
    // flood of this size, and a client whose call timed out closes itself:
    // the caller then dials again, as callers do, a few times at most.
    UDPCliConnPtr client;
    int dialled = 0;
    auto call = [&](const std::string& text) -> Status {
        Status last = Error("not asked");
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!client || client->IsClose()) {
                if (client) (void)client->Close();
                auto d = DailUDP(AddrOf(srvPort), svc, 60, nullptr);
                if (!d.ok()) return d.error();
                client = d.value();
                client->SyncWriteTimeoutMs = 3000;
                ++dialled;
            }
            auto r = client->Invoke(Context::Background(), kEcho, MakeReq(text));
            if (r.ok() && static_cast<const qerpctest::Resp&>(*r.value().Message).text() == text) return Ok();
            last = r.ok() ? Error("another answer") : r.error();
        }
        return last;
    };
    ASSERT_TRUE(call("before").ok());

    (void)raiseFdLimit();
    std::vector<std::unique_ptr<RawUdp>> senders;
    for (int i = 0; i < 1000; ++i) senders.push_back(std::make_unique<RawUdp>());
    // Random bytes that never start like a qerpc datagram, and never empty
    // (an empty datagram is a clean end of stream).
    std::mt19937 rng(144);
    std::vector<std::string> garbage(64);
    for (auto& g : garbage) {
        g.resize(16 + rng() % 200);
        for (auto& ch : g) ch = static_cast<char>(rng());
        g[0] = 'x';
    }

    // The old design made a thread per sender, which 1,000 senders put far
    // past this: the executor's jobs, the test's and the transport's few.
    const size_t before = threadCount();
    const size_t bound = before + SharedExecutor().Bounds().threads + 16;
    ThreadSampler sampler;
    std::atomic<bool> flooding{true};
    std::atomic<int> answered{0}, asked{0};
    std::string failure;
    std::thread caller([&] {
        while (flooding.load()) {
            asked.fetch_add(1);
            auto st = call("during");
            if (st.ok()) {
                answered.fetch_add(1);
            } else if (failure.empty()) {
                failure = st.error().text();
            }
        }
    });
    flood([&](uint64_t seq) { (void)senders[seq % senders.size()]->SendTo(srvPort, garbage[seq % garbage.size()]); },
          10000, 2);
    flooding.store(false);
    caller.join();

    EXPECT_GE(answered.load(), 1) << "calls asked during the flood: " << asked.load();
    EXPECT_EQ(answered.load(), asked.load()) << failure;
    // Garbage sessions are not kept: only the real caller's stay.
    EXPECT_TRUE(ostrel::testsupport::waitUntil([&] { return srv->UDPServer->Len() <= dialled; }, 60s))
        << "sessions: " << srv->Count() << ", table: " << srv->UDPServer->Len() << ", callers: " << dialled;
    const size_t most = sampler.Stop();
    RecordProperty("threads_before", static_cast<int>(before));
    RecordProperty("threads_most", static_cast<int>(most));
    RecordProperty("caller_dials", dialled);
    EXPECT_LE(most, bound) << "threads before: " << before;
    EXPECT_LE(threadCount(), bound);

    auto after = call("after");
    EXPECT_TRUE(after.ok()) << after.error().text();
    (void)client->Close();
}

// A listener whose sessions are all taken drops new senders, the old ones
// still served; one sender leaving makes room for another.
TEST(Flood, AFullSessionTableDropsNewSendersAndKeepsTheOld) {
    testsupport::LogCapture logs;
    auto ctl = std::make_shared<testsupport::EchoController>();
    ServerConfig cfg;
    cfg.Service = testsupport::EchoService(kEcho, ctl);
    auto made = NewRPCUDPServer("127.0.0.1", 0, 2, cfg);
    ASSERT_TRUE(made.ok()) << made.error().text();
    auto srv = made.value();
    std::thread serving([&] { srv->Serve(); });
    const uint16_t port = srv->UDPServer->LocalEndpoint().port();
    RawUdp a, b, c;
    bool got = false;
    for (auto* p : {&a, &b}) {
        ASSERT_TRUE(p->SendTo(port, DatagramRequest(kEcho, 1, MakeReq("kept"))));
        EXPECT_EQ(AnswerText(p->Recv(5s, &got)), "kept");
    }
    RawUdp d;
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(c.SendTo(port, DatagramRequest(kEcho, 2, MakeReq("dropped"))));
        ASSERT_TRUE(d.SendTo(port, DatagramRequest(kEcho, 2, MakeReq("dropped"))));
    }
    ASSERT_TRUE(logs.WaitFor("UDPServer, sessions full (2), new senders dropped: 1, last 127.0.0.1:", 5s, 1, "warn"));
    // nothing more may follow: the new senders find the table full
    (void)c.Recv(500ms, &got);
    EXPECT_FALSE(got);
    // One line for the lot, not one a datagram.
    EXPECT_EQ(logs.Count("UDPServer, sessions full", "warn"), 1);
    ASSERT_TRUE(a.SendTo(port, DatagramRequest(kEcho, 3, MakeReq("still"))));
    EXPECT_EQ(AnswerText(a.Recv(5s, &got)), "still");
    ASSERT_TRUE(b.SendTo(port, ""));  // b ends its session
    ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return srv->UDPServer->Len() == 1; }, 10s));
    ASSERT_TRUE(c.SendTo(port, DatagramRequest(kEcho, 4, MakeReq("room"))));
    EXPECT_EQ(AnswerText(c.Recv(5s, &got)), "room");
    srv->Stop();
    serving.join();
}

}  // namespace
}  // namespace pellwin::qerpc::testing
