// qerpc over UDP: the UDP server's datagram rate with 100 peers against a
// bare UDP echo socket; KCP mode through the lossy relay at 0 % and 5 %
// loss: stream MB/s and Invoke latency (p50/p99) against the plain datagram
// path through the same relay.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <openssl/rand.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "caller_latency.h"
#include "logs/qelog.h"
#include "lossy_relay.h"
#include "peak_memory.h"
#include "qerpc/packets/customerpacket.h"
#include "qerpc/packets/defaultkey.h"
#include "qerpc/qeudp/server.h"
#include "qerpc/rpcudpserver.h"
#include "qerpc/udpcliconn.h"
#include "qerpc_peer.h"
#include "support/echo_module.h"

using namespace pellwin;
using namespace std::chrono_literals;

namespace {

constexpr uint64_t kEcho = 30;

const Bytes& runKey() {
    static const Bytes key = [] {
        Bytes k(23);
        RAND_bytes(k.data(), static_cast<int>(k.size()));
        (void)packets::SetDefaultKey(k);
        logs::DefaultLog()->SetLevel(logs::Level::Error);
        return k;
    }();
    return key;
}

void report(benchmark::State& state, std::vector<double>& us) {
    std::sort(us.begin(), us.end());
    if (!us.empty()) {
        state.counters["p50_us"] = us[us.size() / 2];
        state.counters["p99_us"] = us[us.size() * 99 / 100];
    }
    state.counters["peak_rss_MiB"] = ostrel::bench::peakRssMiB();
}

int udpSocket(uint16_t& port) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

sockaddr_in loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

// 100 peers, each with one datagram in flight (a lost one is sent again
// after 50 ms); round trips per second.
double pingPeers(uint16_t port, int peers, int each) {
    std::atomic<int64_t> done{0};
    auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> ts;
    for (int p = 0; p < peers; ++p) {
        ts.emplace_back([&] {
            uint16_t mine = 0;
            int fd = udpSocket(mine);
            sockaddr_in to = loopback(port);
            char buf[256] = {};
            for (int i = 0; i < each; ++i) {
                for (;;) {
                    ::sendto(fd, buf, 200, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
                    pollfd pf{fd, POLLIN, 0};
                    if (::poll(&pf, 1, 50) > 0 && ::recv(fd, buf, sizeof buf, 0) > 0) break;
                }
                done.fetch_add(1);
            }
            ::close(fd);
        });
    }
    for (auto& t : ts) t.join();
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return static_cast<double>(done.load()) / secs;
}

void BM_UDPServerEcho100Peers(benchmark::State& state) {
    runKey();
    auto srv = qeudp::NewUDPServer("127.0.0.1", 0, -1).value();
    std::vector<std::thread> readers;
    std::thread acceptor([&] {
        for (;;) {
            auto c = srv->Accept();
            if (!c.ok()) return;
            readers.emplace_back([conn = c.value()] {
                uint8_t buf[1500];
                for (;;) {
                    auto r = conn->Read(buf, sizeof buf);
                    if (!r.ok()) {
                        if (r.error().text() == "ctx.Done()" || r.error().isEof()) return;
                        continue;
                    }
                    (void)conn->Write(buf, r.value());
                }
            });
        }
    });
    double rate = 0;
    for (auto _ : state) rate = pingPeers(srv->LocalEndpoint().port(), 100, 500);
    (void)srv->Close();
    acceptor.join();
    for (auto& r : readers) r.join();
    state.counters["round_trips_per_s"] = rate;
    state.counters["peak_rss_MiB"] = ostrel::bench::peakRssMiB();
}
BENCHMARK(BM_UDPServerEcho100Peers)->Iterations(1)->UseRealTime();

// The RPC UDP server in its default dispatch mode (a task per packet)
// answering 16 UDP clients, each routing every datagram it receives.
void BM_RPCUDPServerCalls(benchmark::State& state) {
    runKey();
    auto srv = qerpc::NewRPCUDPServer("127.0.0.1", 0, -1).value();
    srv->Service = testsupport::EchoService(kEcho, std::make_shared<testsupport::EchoController>());
    std::thread serving([&] { srv->Serve(); });
    const std::string addr = "127.0.0.1:" + std::to_string(srv->UDPServer->LocalEndpoint().port());
    constexpr int kClients = 16;
    std::vector<qerpc::UDPCliConnPtr> clients;
    for (int c = 0; c < kClients; ++c) clients.push_back(qerpc::DailUDP(addr, srv->Service, 60, nullptr).value());
    auto req = testsupport::MakeReq(std::string(100, 'x'), 1);
    std::vector<double> us;
    double secs = 0;
    for (auto _ : state) {
        secs += ostrel::bench::RunCallers(kClients, 1000, us, [&](int c, int) {
            auto a = clients[static_cast<size_t>(c)]->Invoke(Context::Background(), kEcho, req);
            if (!a.ok()) state.SkipWithError(a.error().text().c_str());
        });
    }
    for (auto& c : clients) (void)c->Close();
    srv->Stop();
    serving.join();
    state.SetItemsProcessed(static_cast<int64_t>(us.size()));
    ostrel::bench::ReportLatencies(state, us, secs);
}
BENCHMARK(BM_RPCUDPServerCalls)->Iterations(1)->UseRealTime();

// The baseline: one plain socket echoing every datagram on one thread.
void BM_BaselineUdpEcho100Peers(benchmark::State& state) {
    uint16_t port = 0;
    int fd = udpSocket(port);
    std::atomic<bool> stop{false};
    std::thread echo([&] {
        char buf[1500];
        while (!stop.load()) {
            pollfd pf{fd, POLLIN, 0};
            if (::poll(&pf, 1, 20) <= 0) continue;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            long n = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n > 0) ::sendto(fd, buf, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), len);
        }
    });
    double rate = 0;
    for (auto _ : state) rate = pingPeers(port, 100, 500);
    stop.store(true);
    echo.join();
    ::close(fd);
    state.counters["round_trips_per_s"] = rate;
    state.counters["peak_rss_MiB"] = ostrel::bench::peakRssMiB();
}
BENCHMARK(BM_BaselineUdpEcho100Peers)->Iterations(1)->UseRealTime();

// The agent's end of a KCP link to a camera behind the relay.
struct KcpLink {
    std::unique_ptr<qerpc_peer::QerpcPeer> camera;
    std::unique_ptr<udp_lossy_relay::LossyRelay> relay;
    qeudp::UDPServerPtr srv;
    qerpc::UDPCliConnPtr conn;
    std::shared_ptr<testsupport::EchoController> ctl = std::make_shared<testsupport::EchoController>();

    KcpLink(double loss, bool kcp) {
        qerpc_peer::QerpcPeer::Config cfg;
        cfg.proto = "udp";
        cfg.kcp = kcp;
        cfg.key = runKey();
        camera = std::make_unique<qerpc_peer::QerpcPeer>(cfg);
        std::string error;
        camera->Start(error);
        udp_lossy_relay::LossyRelay::Config rc;
        rc.target = camera->Port();
        rc.loss = loss;
        relay = std::make_unique<udp_lossy_relay::LossyRelay>(rc);
        relay->Start(error);
        srv = qeudp::NewUDPServer("127.0.0.1", 0, -1).value();
        auto v = srv->GetUDPConn(qeudp::udp::endpoint(boost::asio::ip::address_v4::loopback(), relay->Port())).value();
        conn = qerpc::MakeUDPCliConn(testsupport::EchoService(kEcho, ctl), qeudp::MakeClientConn(v, "", 15), 0).value();
        conn->SyncWriteTimeoutMs = 5000;
        if (kcp) conn->KCPStart(121, qerpc::KcpSetting{});
    }
    ~KcpLink() {
        (void)conn->Close();
        (void)srv->Close();
    }
};

void invokes(benchmark::State& state, double loss, bool kcp) {
    KcpLink link(loss, kcp);
    auto req = testsupport::MakeReq(std::string(100, 'x'), 1);
    std::vector<double> us;
    int failed = 0;
    for (auto _ : state) {
        for (int i = 0; i < 500; ++i) {
            auto s = std::chrono::steady_clock::now();
            auto a = link.conn->Invoke(Context::Background(), kEcho, req);
            if (!a.ok()) {
                ++failed;
                continue;
            }
            us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - s).count());
        }
    }
    state.counters["failed"] = failed;
    report(state, us);
}

void BM_KcpInvokeViaRelay(benchmark::State& state) { invokes(state, static_cast<double>(state.range(0)) / 100, true); }
BENCHMARK(BM_KcpInvokeViaRelay)->Arg(0)->Arg(5)->ArgName("loss_pct")->Iterations(1)->UseRealTime();

// The baseline: plain datagrams through the same relay, without loss (a
// lost datagram would only time the call out).
void BM_BaselineDatagramInvokeViaRelay(benchmark::State& state) { invokes(state, 0, false); }
BENCHMARK(BM_BaselineDatagramInvokeViaRelay)->Iterations(1)->UseRealTime();

void BM_KcpStreamViaRelay(benchmark::State& state) {
    KcpLink link(static_cast<double>(state.range(0)) / 100, true);
    constexpr uint32_t kFrames = 256;
    constexpr size_t kSize = 64 * 1024;  // 16 MiB
    std::mutex mu;
    std::condition_variable cv;
    uint32_t got = 0;
    link.conn->SetCustomerCB([&](packets::CustomerPacket&, const qerpc::RPCConnPtr&) -> Status {
        std::lock_guard<std::mutex> l(mu);
        ++got;
        cv.notify_all();
        return Ok();
    });
    // The camera learns the agent's address from its first datagram.
    (void)link.conn->Invoke(Context::Background(), kEcho, testsupport::MakeReq("hello", 1));
    packets::CustomerPacket p;
    p.protoType = packets::kProtoStream;
    p.Payload.assign(kSize, 0x5a);
    Bytes frame = p.Pack().value();
    double mbps = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (uint32_t i = 0; i < kFrames; ++i) link.camera->SendFrame(frame);
        std::unique_lock<std::mutex> l(mu);
        if (!cv.wait_for(l, 120s, [&] { return got >= kFrames; })) state.SkipWithError("stream incomplete");
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        mbps = static_cast<double>(kFrames * kSize) / secs / 1e6;
    }
    state.counters["MB_per_s"] = mbps;
    state.counters["peak_rss_MiB"] = ostrel::bench::peakRssMiB();
}
BENCHMARK(BM_KcpStreamViaRelay)->Arg(0)->Arg(5)->ArgName("loss_pct")->Iterations(1)->UseRealTime();

// The baseline: 1276-byte datagrams pushed through the relay without loss,
// as fast as the receiver takes them (one in flight at a time).
void BM_BaselineDatagramsViaRelay(benchmark::State& state) {
    uint16_t target = 0;
    int sink = udpSocket(target);
    udp_lossy_relay::LossyRelay::Config rc;
    rc.target = target;
    udp_lossy_relay::LossyRelay relay(rc);
    std::string error;
    relay.Start(error);
    uint16_t mine = 0;
    int src = udpSocket(mine);
    sockaddr_in to = loopback(relay.Port());
    constexpr int kCount = 4000;
    char buf[1500] = {};
    double mbps = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        int arrived = 0;
        for (int i = 0; i < kCount; ++i) {
            ::sendto(src, buf, 1276, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            pollfd pf{sink, POLLIN, 0};
            if (::poll(&pf, 1, 50) > 0 && ::recv(sink, buf, sizeof buf, 0) > 0) ++arrived;
        }
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        mbps = static_cast<double>(arrived) * 1276 / secs / 1e6;
    }
    relay.Stop();
    ::close(src);
    ::close(sink);
    state.counters["MB_per_s"] = mbps;
    state.counters["peak_rss_MiB"] = ostrel::bench::peakRssMiB();
}
BENCHMARK(BM_BaselineDatagramsViaRelay)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
