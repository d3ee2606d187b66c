// The RPC TCP server against idle and half-sent connections: the first
// request's time-out cuts silence and a frame whose rest never comes, the
// budget cuts the oldest connection without a request to make room, and a
// flood of idle sockets neither outgrows the thread bound nor locks out a
// real caller.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "peer_client.h"
#include "support/proc_figures.h"
#include "qerpc/rpctcpserver.h"
#include "qerpc/tcpcliconn.h"
#include "server_run.h"
#include "support/echo_module.h"
#include "support/log_capture.h"
#include "support/run_key.h"
#include "testsupport/wait.h"

namespace pellwin::qerpc {
namespace {

using namespace std::chrono_literals;
using ostrel::testsupport::waitUntil;
using testing::ServerRun;
using testsupport::EchoController;
using testsupport::EchoService;
using testsupport::MakeReq;
using testsupport::RunKey;

constexpr uint64_t kEcho = 20;

Bytes encode(const google::protobuf::Message& m) { return ToBytes(m.SerializeAsString()); }

std::unique_ptr<qerpc_peer::PeerClient> connect(const ServerRun& s) {
    auto c = std::make_unique<qerpc_peer::PeerClient>();
    std::string error;
    EXPECT_TRUE(c->Connect("tcp", s.Port(), {}, error)) << error;
    return c;
}

// A plain socket connected to 127.0.0.1:port that sends nothing; -1 when
// the connect failed.
int idleSocket(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True once the far end closed (end of stream or reset), without waiting.
bool endedByPeer(int fd) {
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    char c;
    long n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

ServerRun echoServer(const std::shared_ptr<EchoController>& ctl, std::chrono::milliseconds first, int32_t budget) {
    return ServerRun("tcp://127.0.0.1:0", nullptr, [&](RPCTCPServer& s) {
        s.Service = EchoService(kEcho, ctl);
        s.FirstRequestTimeout = first;
        s.MaxConnections = budget;
    });
}

TEST(TcpBudget, DefaultsComeFromTheSettings) {
    auto s = NewRPCTCPServer("tcp://127.0.0.1:0", nullptr);
    ASSERT_TRUE(s.ok()) << s.error().text();
    EXPECT_EQ(s.value()->MaxConnections, 512);
    EXPECT_EQ(s.value()->FirstRequestTimeout, 5000ms);
}

// What a new connection sends, and whether the first request's time-out
// ends it.
struct FirstRow {
    const char* name;
    int sends;  // 0 nothing, 1 half of a request frame, 2 a whole request
    bool cut;
};

TEST(TcpBudget, TheFirstRequestTimeOutCutsSilenceAndHalfFramesOnly) {
    const FirstRow rows[] = {
        {"silent", 0, true},
        {"half frame", 1, true},
        {"whole request", 2, false},
    };
    auto ctl = std::make_shared<EchoController>();
    ServerRun run = echoServer(ctl, 800ms, 64);
    const Bytes frame = qerpc_peer::CmdFrame({kEcho, 1, encode(MakeReq("first"))}, RunKey());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto c = connect(run);
        auto start = std::chrono::steady_clock::now();
        if (row.sends == 1) ASSERT_TRUE(c->SendRaw(Bytes(frame.begin(), frame.begin() + frame.size() / 2)));
        if (row.sends == 2) {
            ASSERT_TRUE(c->SendRaw(frame));
            ASSERT_TRUE(c->ReadPacket(5s, RunKey()).ok());
        }
        if (row.cut) {
            EXPECT_TRUE(c->WaitEnd(30s));
            // Not before its time: the time-out, not a refusal, ended it.
            EXPECT_GE(std::chrono::steady_clock::now() - start, 700ms);
        } else {
            // nothing more may follow: a caller that sent a request keeps
            // its connection past the first request's time-out
            EXPECT_FALSE(c->WaitEnd(1600ms));
            ASSERT_TRUE(c->SendCmd({kEcho, 2, encode(MakeReq("again"))}, RunKey()));
            EXPECT_TRUE(c->ReadPacket(5s, RunKey()).ok());
        }
    }
    EXPECT_TRUE(waitUntil([&] { return run.srv->Count() == 0; }, 30s)) << run.srv->Count();
}

TEST(TcpBudget, AFullBudgetCutsTheOldestWithoutARequestAndKeepsCallers) {
    testsupport::LogCapture logs;
    auto ctl = std::make_shared<EchoController>();
    // A first request's time-out far beyond the test: only the budget cuts.
    ServerRun run = echoServer(ctl, 10min, 3);
    auto caller = connect(run);
    ASSERT_TRUE(caller->SendCmd({kEcho, 1, encode(MakeReq("served"))}, RunKey()));
    ASSERT_TRUE(caller->ReadPacket(5s, RunKey()).ok());
    auto oldest = connect(run);
    ASSERT_TRUE(waitUntil([&] { return run.srv->Count() == 2; }, 30s));
    auto newer = connect(run);
    ASSERT_TRUE(waitUntil([&] { return run.srv->Count() == 3; }, 30s));
    auto newest = connect(run);
    EXPECT_TRUE(oldest->WaitEnd(30s));
    ASSERT_TRUE(waitUntil([&] { return run.srv->Evicted() == 1 && run.srv->Count() == 3; }, 30s));
    EXPECT_TRUE(logs.WaitFor("connections full (3): cut before a request: 1, refused: 0.", 5s, 1, "warn"));
    // The caller is still served; the newer idle ones are still open.
    ASSERT_TRUE(caller->SendCmd({kEcho, 2, encode(MakeReq("still"))}, RunKey()));
    EXPECT_TRUE(caller->ReadPacket(5s, RunKey()).ok());
    ASSERT_TRUE(newest->SendCmd({kEcho, 3, encode(MakeReq("newest"))}, RunKey()));
    EXPECT_TRUE(newest->ReadPacket(5s, RunKey()).ok());
    ASSERT_TRUE(newer->SendCmd({kEcho, 4, encode(MakeReq("newer"))}, RunKey()));
    EXPECT_TRUE(newer->ReadPacket(5s, RunKey()).ok());
    // A budget of callers only: the new connection is the one refused.
    auto late = connect(run);
    EXPECT_TRUE(late->WaitEnd(30s));
    EXPECT_EQ(run.srv->Refused(), 1u);
    ASSERT_TRUE(caller->SendCmd({kEcho, 5, encode(MakeReq("kept"))}, RunKey()));
    EXPECT_TRUE(caller->ReadPacket(5s, RunKey()).ok());
}

// 3,000 idle sockets (fewer if the descriptor limit is lower) against a
// budget of 256 and a first request's time-out of 1 s.
TEST(TcpBudget, AnIdleFloodKeepsThreadsBoundedAndCallersServed) {
    const rlim_t fds = testsupport::raiseFdLimit();
    const int idle = static_cast<int>(std::min<rlim_t>(3000, fds > 400 ? (fds - 200) / 2 : 0));
    ASSERT_GE(idle, 500) << "descriptor limit " << fds;
    constexpr int32_t kBudget = 256;
    constexpr auto kFirst = 1000ms;
    auto ctl = std::make_shared<EchoController>();
    ServerRun run = echoServer(ctl, kFirst, kBudget);
    auto answers = EchoService(kEcho, ctl);
    auto dialled = Dail(run.URL(), {}, answers, 3s, nullptr);
    ASSERT_TRUE(dialled.ok()) << dialled.error().text();
    auto client = dialled.value();
    // Answers may wait behind the backlog of sockets the flood queued.
    client->SyncWriteTimeoutMs = 15000;
    ASSERT_TRUE(client->Invoke(Context::Background(), kEcho, MakeReq("before")).ok());

    // The old design held a thread per connection; the budget bounds them.
    const size_t before = testsupport::threadCount();
    const size_t bound = before + kBudget + SharedExecutor().Bounds().threads + 16;
    testsupport::ThreadSampler sampler;
    std::atomic<bool> flooding{true};
    std::atomic<int> asked{0}, answered{0}, fresh{0};
    std::thread calls([&] {
        while (flooding.load()) {
            asked.fetch_add(1);
            auto r = client->Invoke(Context::Background(), kEcho, MakeReq("during"));
            if (r.ok()) answered.fetch_add(1);
            // A caller that dials during the flood is served too.
            auto d = Dail(run.URL(), {}, answers, 3s, nullptr);
            if (d.ok()) {
                d.value()->SyncWriteTimeoutMs = 15000;
                if (d.value()->Invoke(Context::Background(), kEcho, MakeReq("fresh")).ok()) fresh.fetch_add(1);
                (void)d.value()->Close();
            }
        }
    });

    struct Idle {
        int fd;
        std::chrono::steady_clock::time_point opened;
    };
    std::vector<Idle> socks;
    socks.reserve(static_cast<size_t>(idle));
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < idle; ++i) {
        int fd = idleSocket(run.Port());
        ASSERT_GE(fd, 0) << "connect " << i << ": " << errno;
        socks.push_back({fd, std::chrono::steady_clock::now()});
        if (i % 20 == 19) {
            next += 10ms;
            // pacing of the sockets, 2,000 a second
            std::this_thread::sleep_until(next);
        }
    }
    // Every idle socket is closed by the server within its time-out (and a
    // margin for a busy machine), most of them earlier to make room.
    std::vector<std::chrono::steady_clock::duration> lived(socks.size(), std::chrono::steady_clock::duration::max());
    size_t open = socks.size();
    EXPECT_TRUE(waitUntil(
        [&] {
            auto now = std::chrono::steady_clock::now();
            for (size_t i = 0; i < socks.size(); ++i) {
                if (lived[i] != std::chrono::steady_clock::duration::max() || !endedByPeer(socks[i].fd)) continue;
                lived[i] = now - socks[i].opened;
                --open;
            }
            return open == 0;
        },
        120s, 20ms))
        << open << " idle sockets still open";
    flooding.store(false);
    calls.join();
    const size_t most = sampler.Stop();

    auto longest = *std::max_element(lived.begin(), lived.end());
    RecordProperty("idle_sockets", idle);
    RecordProperty("threads_before", static_cast<int>(before));
    RecordProperty("threads_most", static_cast<int>(most));
    RecordProperty("longest_idle_ms",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count()));
    EXPECT_LE(longest, kFirst + 10s);
    EXPECT_LE(most, bound) << "threads before: " << before;
    EXPECT_GE(asked.load(), 1);
    EXPECT_EQ(answered.load(), asked.load());
    EXPECT_EQ(fresh.load(), asked.load());
    EXPECT_GE(run.srv->Evicted(), 1u);
    for (auto& s : socks) ::close(s.fd);
    auto after = client->Invoke(Context::Background(), kEcho, MakeReq("after"));
    EXPECT_TRUE(after.ok()) << after.error().text();
    (void)client->Close();
}

}  // namespace
}  // namespace pellwin::qerpc
