// A flood of datagrams (20,000 a second for 5 s) at a UDP server and at a
// UDP client at once: their routing runs on the shared executor, so the
// process's threads stay within its bound plus a few, memory stays bounded,
// nothing crashes and both still answer a normal call afterwards.
#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "qerpc/rpcudpserver.h"
#include "qerpc/udpcliconn.h"
#include "testsupport/wait.h"
#include "udp_support.h"

namespace pellwin::qerpc::testing {
namespace {

using namespace std::chrono_literals;
using testsupport::MakeReq;

size_t threadCount() {
    size_t n = 0;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ++n;
        ::closedir(d);
    }
    return n;
}

long rssKiB() {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmRSS:") {
            long v = 0;
            in >> v;
            return v;
        }
        std::getline(in, key);
    }
    return 0;
}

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
    if (b.ok()) EXPECT_EQ(static_cast<const qerpctest::Resp&>(*b.value().Message).text(), "client after the flood");

    (void)direct.value()->Close();
    (void)client->Close();
    srv->Stop();
    serving.join();
}

}  // namespace
}  // namespace pellwin::qerpc::testing
