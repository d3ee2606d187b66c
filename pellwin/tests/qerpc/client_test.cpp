// The TCP client against the qerpc peer on 127.0.0.1: calls, time-outs,
// routing, heartbeats and reconnection.
#include "qerpc/tcpcliconn.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <future>
#include <set>
#include <thread>

#include "qerpc/packets/defaultkey.h"
#include "qerpc/qetcp/server.h"
#include "callers.h"
#include "held_route.h"
#include "qerpc_peer.h"
#include "support/echo_module.h"
#include "support/log_capture.h"
#include "support/openssl_reference.h"
#include "support/run_key.h"
#include "support/test_pki.h"
#include "testsupport/wait.h"

namespace pellwin::qerpc {
namespace {

using namespace std::chrono_literals;
using testsupport::EchoController;
using testsupport::EchoService;
using testsupport::MakeReq;

constexpr uint64_t kEcho = 10;

std::unique_ptr<qerpc_peer::QerpcPeer> startPeer(qerpc_peer::QerpcPeer::Config cfg) {
    if (cfg.key.empty()) cfg.key = testsupport::RunKey();
    auto peer = std::make_unique<qerpc_peer::QerpcPeer>(cfg);
    std::string error;
    EXPECT_TRUE(peer->Start(error)) << error;
    return peer;
}

std::string urlOf(const qerpc_peer::QerpcPeer& p, const char* scheme = "tcp") {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(p.Port());
}

// A port nothing listens on.
uint16_t freePort() {
    auto s = qetcp::NewTCPServer("127.0.0.1:0");
    auto addr = s.value()->Addr();
    return static_cast<uint16_t>(std::stoi(addr.substr(addr.rfind(':') + 1)));
}

struct Counter {
    std::atomic<int> n{0};
    tcpCliCallBack cb() {
        return [this](const RPCCliConnPtr&) { n.fetch_add(1); };
    }
    bool WaitFor(int want, std::chrono::milliseconds timeout) const {
        return ostrel::testsupport::waitUntil([&] { return n.load() >= want; }, timeout);
    }
};

std::string textOf(const InvokeAnswer& a) {
    return a.Message ? static_cast<const qerpctest::Resp&>(*a.Message).text() : std::string("<none>");
}

struct Client : ::testing::Test {
    std::shared_ptr<EchoController> ctl = std::make_shared<EchoController>();
    ServicePtr svc = EchoService(kEcho, ctl);
    Counter connects;

    TCPCliConnPtr dial(const std::string& url, const qetcp::TLSClientConfig& tls = {}) {
        auto c = Dail(url, tls, svc, 3s, connects.cb());
        EXPECT_TRUE(c.ok()) << (c.ok() ? "" : c.error().text());
        return c.value();
    }
};

TEST_F(Client, InvokeRoundTripUnderTheRunKey) {
    auto peer = startPeer({});
    auto c = dial(urlOf(*peer));
    auto a = c->Invoke(Context::Background(), kEcho, MakeReq("hello"));
    ASSERT_TRUE(a.ok()) << a.error().text();
    EXPECT_EQ(textOf(a.value()), "hello");
    EXPECT_EQ(a.value().Packet->Code, 0u);
    auto frames = peer->Frames();
    ASSERT_FALSE(frames.empty());
    const auto& f = frames.back();
    EXPECT_EQ(f.encType, 3);
    EXPECT_EQ(f.cmdId, kEcho);
    EXPECT_EQ(f.seq, a.value().Packet->CmdSeq);
    EXPECT_EQ(f.payload, ToBytes(MakeReq("hello").SerializeAsString()));
    EXPECT_TRUE(f.error.empty()) << f.error;
    EXPECT_TRUE(connects.WaitFor(1, 5s));
}

TEST_F(Client, InvokeRoundTripUnderAFixedKeyOnBothEnds) {
    Bytes key = testsupport::RandomBytes(32);
    qerpc_peer::QerpcPeer::Config cfg;
    cfg.key = key;
    auto peer = startPeer(cfg);
    auto c = dial(urlOf(*peer));
    c->SetFixAESKey(key);
    c->SetAutoCrypt(true, key);
    for (uint8_t cipher : {uint8_t{0}, uint8_t{1}, uint8_t{3}}) {
        c->SetCrypt(cipher);
        auto a = c->Invoke(Context::Background(), kEcho, MakeReq("fixed"));
        ASSERT_TRUE(a.ok()) << a.error().text();
        EXPECT_EQ(textOf(a.value()), "fixed");
        EXPECT_EQ(peer->Frames().back().encType, cipher);
    }
}

TEST_F(Client, ManyCallersEachGetTheirOwnAnswer) {
    auto peer = startPeer({});
    auto c = dial(urlOf(*peer));
    int good = testing::ParallelCalls(64, 100, [&](int t, int i) {
        std::string text = std::to_string(t) + "/" + std::to_string(i);
        auto a = c->Invoke(Context::Background(), kEcho, MakeReq(text));
        return a.ok() && textOf(a.value()) == text;
    });
    EXPECT_EQ(good, 64 * 100);
    EXPECT_EQ(peer->Accepted(), 1);
}

TEST_F(Client, DailRetriesUntilAListenerAppearsAndAfterEveryLoss) {
    testsupport::LogCapture logs;
    uint16_t port = freePort();
    auto r = Dail("tcp://127.0.0.1:" + std::to_string(port), {}, svc, 1s, connects.cb());
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().text().find("connection refused"), std::string::npos) << r.error().text();
    auto c = r.value();
    c->SetInterval(1);
    ASSERT_TRUE(logs.WaitFor("cli.Connect(), waiting 3sec reconnect, error: dial tcp", 5s, 2, "debug"));
    qerpc_peer::QerpcPeer::Config cfg;
    cfg.port = port;
    auto peer = startPeer(cfg);
    ASSERT_TRUE(connects.WaitFor(1, 10s));
    EXPECT_TRUE(logs.WaitFor(" OK...", 5s, 1, "debug"));
    ASSERT_TRUE(peer->WaitLive(1, 5s));
    peer->DropConnections();
    ASSERT_TRUE(connects.WaitFor(2, 10s));
    EXPECT_TRUE(logs.Has(", loopEnd, goto Connect.", "debug"));
    auto a = c->Invoke(Context::Background(), kEcho, MakeReq("again"));
    ASSERT_TRUE(a.ok()) << a.error().text();
    EXPECT_EQ(textOf(a.value()), "again");
}

TEST_F(Client, DailNoReconnTriesOnceAndCloseStopsRetrying) {
    testsupport::LogCapture logs;
    uint16_t port = freePort();
    {
        auto r = DailNoReconn("tcp://127.0.0.1:" + std::to_string(port), {}, svc, 1s, connects.cb());
        ASSERT_FALSE(r.ok());
    }  // the client is gone: its loop has been joined
    EXPECT_EQ(logs.Count("waiting 3sec reconnect"), 0);
    {
        auto r = Dail("tcp://127.0.0.1:" + std::to_string(port), {}, svc, 1s, connects.cb());
        ASSERT_FALSE(r.ok());
        ASSERT_TRUE(logs.WaitFor("waiting 3sec reconnect", 5s));
        ASSERT_TRUE(r.value()->Close().ok());  // ends the wait before the next attempt
    }
    int lines = logs.Count("waiting 3sec reconnect");
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(connects.n.load(), 0);
}

TEST_F(Client, SettersKeepTheirRanges) {
    auto c = std::make_shared<TCPCliConn>("tcp://127.0.0.1:1", qetcp::TLSClientConfig{}, svc, 1s, nullptr, true);
    EXPECT_EQ(c->GetHB(), 60);
    EXPECT_EQ(c->GetReadTimeout(), 180);
    EXPECT_EQ(c->GetInterval(), 3);
    EXPECT_EQ(c->GetCrypt(), 3);
    EXPECT_EQ(c->SyncWriteTimeoutMs.load(), 3000);
    c->SetReadTimeout(9);
    EXPECT_EQ(c->GetReadTimeout(), 9);
    EXPECT_EQ(c->GetHB(), 3);
    c->SetReadTimeout(8);
    c->SetReadTimeout(361);
    EXPECT_EQ(c->GetReadTimeout(), 9);
    c->SetHB(9);
    EXPECT_EQ(c->GetHB(), 3);
    c->SetHB(10);
    EXPECT_EQ(c->GetHB(), 10);
    c->SetInterval(0);
    EXPECT_EQ(c->GetInterval(), 3);
    c->SetInterval(2);
    EXPECT_EQ(c->GetInterval(), 2);
    c->SetReadTimeout(360);
    EXPECT_EQ(c->GetHB(), 120);

    // No transport connection at all.
    auto a = c->Invoke(Context::Background(), kEcho, MakeReq("x"));
    EXPECT_EQ(a.error().text(), "connect status: 0, not Invoke");
    EXPECT_EQ(c->InvokeAsync(Context::Background(), kEcho, MakeReq("x")).error().text(),
              "tcc.GetState, not init Connection");
    auto adv = c->InvokeAsyncAdv(Context::Background(), kEcho, MakeReq("x"));
    ASSERT_FALSE(adv.ok());
    EXPECT_EQ(adv.value(), 0u);
}

TEST_F(Client, HeartbeatsFollowTheReadTimeout) {
    auto peer = startPeer({});
    auto c = dial(urlOf(*peer));
    c->SetReadTimeout(9);
    auto t0 = std::chrono::steady_clock::now();
    auto beats = [](const std::vector<qerpc_peer::Frame>& fs) {
        return std::count_if(fs.begin(), fs.end(),
                             [](const auto& f) { return f.kind == packets::PacketKind::Heartbeat; });
    };
    ASSERT_TRUE(peer->WaitFrames([&](const auto& fs) { return beats(fs) >= 2; }, 15s));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 5s);
    for (const auto& f : peer->Frames())
        if (f.kind == packets::PacketKind::Heartbeat) EXPECT_EQ(f.raw, (Bytes{0x38, 0x00}));
}

TEST_F(Client, SilentPeerTimesOutClosesAndReconnects) {
    auto peer = startPeer({});
    peer->Script(11, {0, std::nullopt, 0, true});
    auto c = dial(urlOf(*peer));
    c->SetInterval(1);
    ASSERT_TRUE(connects.WaitFor(1, 5s));
    std::string name = c->String();
    auto t0 = std::chrono::steady_clock::now();
    auto a = c->Invoke(Context::Background(), 11, MakeReq("lost"));
    ASSERT_FALSE(a.ok());
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 3000ms);
    uint64_t seq = peer->Frames().back().seq;
    EXPECT_EQ(a.error().text(),
              "write cmdid: 11 timeout(3000ms), seq: " + std::to_string(seq) + ", conn: " + name);
    ASSERT_TRUE(connects.WaitFor(2, 10s));
    EXPECT_TRUE(peer->WaitAccepted(2, 10s));
}

TEST_F(Client, LateAnswerReachesTheControllerWhenAutoCloseIsOff) {
    auto peer = startPeer({});
    peer->Script(kEcho, {0, ToBytes(MakeReq("late").SerializeAsString()), 400, false});
    auto c = dial(urlOf(*peer));
    c->SetautoClose(false);
    c->SyncWriteTimeoutMs = 200;
    auto a = c->Invoke(Context::Background(), kEcho, MakeReq("x"));
    ASSERT_FALSE(a.ok());
    EXPECT_NE(a.error().text().find("timeout(200ms)"), std::string::npos) << a.error().text();
    ASSERT_TRUE(testsupport::WaitResps(*ctl, 1, 5s));
    {
        std::lock_guard<std::mutex> l(ctl->mu);
        EXPECT_EQ(ctl->respSeen[0].text(), "late");
        EXPECT_EQ(ctl->respSeqs[0], peer->Frames().back().seq);
    }
    EXPECT_FALSE(c->IsClose());
    EXPECT_EQ(peer->Accepted(), 1);
}

TEST_F(Client, NonZeroCodeGivesAnEmptyMessageAndNoError) {
    auto peer = startPeer({});
    peer->Script(kEcho, {5, std::nullopt, 0, false});
    auto c = dial(urlOf(*peer));
    auto a = c->Invoke(Context::Background(), kEcho, MakeReq("x"));
    ASSERT_TRUE(a.ok()) << a.error().text();
    EXPECT_EQ(a.value().Packet->Code, 5u);
    ASSERT_NE(a.value().Message, nullptr);
    EXPECT_EQ(a.value().Message->ByteSizeLong(), 0u);
}

TEST_F(Client, UnregisteredAnswerFailsTheInvoke) {
    auto peer = startPeer({});
    auto c = dial(urlOf(*peer));
    auto a = c->Invoke(Context::Background(), 4242, MakeReq("x"));
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error().text(), c->RemoteAddr() + ", not find cmdid: 4242 register");
    ASSERT_TRUE(a.hasValue());
    EXPECT_EQ(a.value().Packet->CmdID, 4242u);
}

TEST_F(Client, CancelledContextKeepsTheLink) {
    auto peer = startPeer({});
    peer->Script(11, {0, std::nullopt, 0, true});
    auto c = dial(urlOf(*peer));
    auto ctx = Context::WithCancel(Context::Background());
    std::thread cancel([&] {
        ASSERT_TRUE(peer->WaitFrames([](const auto& fs) { return !fs.empty() && fs.back().cmdId == 11; }, 5s));
        ctx->Cancel();
    });
    auto a = c->Invoke(ctx, 11, MakeReq("x"));
    cancel.join();
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error().text(), "ctx.Done()");
    auto b = c->Invoke(Context::Background(), kEcho, MakeReq("still"));
    ASSERT_TRUE(b.ok());
    EXPECT_EQ(textOf(b.value()), "still");
    EXPECT_EQ(peer->Accepted(), 1);
}

TEST_F(Client, RefusingPreHookTimesEveryInvokeOut) {
    auto peer = startPeer({});
    auto c = dial(urlOf(*peer));
    c->SetautoClose(false);
    c->SyncWriteTimeoutMs = 150;
    std::atomic<int> seen{0};
    c->SetPreHookCB([&](packets::QEPacket&, const RPCConnPtr&) -> Status {
        seen.fetch_add(1);
        return Error("consumed");
    });
    for (int i = 0; i < 2; ++i) {
        auto a = c->Invoke(Context::Background(), kEcho, MakeReq("x"));
        ASSERT_FALSE(a.ok());
        EXPECT_NE(a.error().text().find("timeout(150ms)"), std::string::npos);
    }
    EXPECT_GE(seen.load(), 1);
    EXPECT_EQ(ctl->resps.load(), 0);
}

TEST_F(Client, RoutesWhatThePeerSendsUnasked) {
    testsupport::LogCapture logs;
    auto peer = startPeer({});
    auto c = dial(urlOf(*peer));
    std::atomic<int> beats{0};
    c->SetHBCB([&](packets::HBPacket&, const RPCConnPtr&) -> Status {
        beats.fetch_add(1);
        return Ok();
    });
    ASSERT_TRUE(peer->WaitLive(1, 5s));
    // A request from the peer reaches the controller, whose answer goes back.
    ASSERT_EQ(peer->Send({kEcho, 77, ToBytes(MakeReq("pushed").SerializeAsString())}), 1);
    ASSERT_TRUE(peer->WaitFrames(
        [](const auto& fs) { return std::any_of(fs.begin(), fs.end(), [](const auto& f) { return f.seq == 77 && f.rpcType == 1; }); },
        5s));
    EXPECT_EQ(ctl->reqs.load(), 1);
    // An answer nobody waits for reaches RespHandle.
    ASSERT_EQ(peer->Send({kEcho, 78, ToBytes(MakeReq("orphan").SerializeAsString()), 1}), 1);
    ASSERT_TRUE(testsupport::WaitResps(*ctl, 1, 5s));
    // An unregistered request: the peer gets code 1, the client logs the error.
    ASSERT_EQ(peer->Send({31337, 79, {}}), 1);
    ASSERT_TRUE(peer->WaitFrames(
        [](const auto& fs) { return std::any_of(fs.begin(), fs.end(), [](const auto& f) { return f.seq == 79 && f.code == 1; }); },
        5s));
    EXPECT_TRUE(logs.WaitFor(", handlePacket, error: ", 5s, 1, "error"));
}

TEST_F(Client, DroppingTheClientWaitsForTheRouteJobItQueued) {
    qerpc::testing::HeldRoute held;
    held.HoldOn(*ctl);
    auto peer = startPeer({});
    auto c = dial(urlOf(*peer));
    ASSERT_TRUE(peer->WaitLive(1, 5s));
    ASSERT_EQ(peer->Send({kEcho, 80, ToBytes(MakeReq("held").SerializeAsString())}), 1);
    ASSERT_TRUE(held.WaitStarted());
    EXPECT_EQ(c.use_count(), 1);
    c.reset();
    EXPECT_TRUE(held.finished.load());
    EXPECT_TRUE(held.sawClose.load());
}

TEST_F(Client, FailedHeartbeatClosesTheLinkAtOnce) {
    testsupport::LogCapture logs;
    qerpc_peer::QerpcPeer::Config cfg;
    cfg.echoHeartbeats = false;
    cfg.holdOnEof = true;  // the peer keeps its side open: only the client can notice
    auto peer = startPeer(cfg);
    auto c = dial(urlOf(*peer));
    c->SetInterval(1);
    c->SetReadTimeout(9);  // heartbeats every 3 s, reads time out after 9 s
    ASSERT_TRUE(connects.WaitFor(1, 5s));
    ::shutdown(c->Transport().Current()->Socket().NativeHandle(), SHUT_WR);
    ASSERT_TRUE(logs.WaitFor(", hb.Write(), error: ", 10s, 1, "error"));
    ASSERT_TRUE(connects.WaitFor(2, 5s));
    for (const auto& l : logs.Matching("handleConnect exit")) EXPECT_EQ(l.msg.find("i/o timeout"), std::string::npos) << l.msg;
    EXPECT_FALSE(c->IsClose());
}

TEST_F(Client, StaleCloseStepLeavesTheNewLinkOpen) {
    testsupport::LogCapture logs;
    auto peer = startPeer({});
    auto c = dial(urlOf(*peer));
    c->SetInterval(1);
    c->SetRunTK(false);  // routing on the reader: a blocking callback holds it
    std::promise<void> entered, release;
    auto released = release.get_future().share();
    std::atomic<bool> first{true};
    c->SetCmdCB([&](packets::CmdPacket&, const RPCConnPtr&) -> Status {
        if (first.exchange(false)) {
            entered.set_value();
            released.wait();
        }
        return Ok();
    });
    ASSERT_TRUE(connects.WaitFor(1, 5s));
    ASSERT_TRUE(peer->WaitLive(1, 5s));  // the client's connect can be seen before the peer's accept
    ASSERT_EQ(peer->Send({kEcho, 5, {}}), 1);
    entered.get_future().wait();
    std::string old = c->Transport().Current()->LocalAddr();
    ASSERT_TRUE(c->Disconnect().ok());
    ASSERT_TRUE(connects.WaitFor(2, 10s));
    release.set_value();
    ASSERT_TRUE(logs.WaitFor("CloseNotMatch,当前连接: ", 5s, 1, "warn"));
    EXPECT_TRUE(logs.Has("需要关闭的连接: " + old));
    EXPECT_FALSE(c->IsClose());
    c->SetCmdCB(nullptr);
    auto a = c->Invoke(Context::Background(), kEcho, MakeReq("new link"));
    ASSERT_TRUE(a.ok()) << a.error().text();
    EXPECT_EQ(textOf(a.value()), "new link");
}

TEST_F(Client, TLSRoundTripWithTheConfiguredCA) {
    qerpc_peer::QerpcPeer::Config cfg;
    cfg.proto = "tls";
    cfg.tls = {testsupport::Pki().serverCert, testsupport::Pki().serverKey, ""};
    auto peer = startPeer(cfg);
    auto c = dial(urlOf(*peer, "tls"), {testsupport::Pki().caCert, true, ""});
    auto a = c->Invoke(Context::Background(), kEcho, MakeReq("over tls"));
    ASSERT_TRUE(a.ok()) << a.error().text();
    EXPECT_EQ(textOf(a.value()), "over tls");
    EXPECT_EQ(c->Type(), "S");
}

TEST(CmdSeq, RunsFrom1To0xFFFFFFFAndIsSharedByAll) {
    EXPECT_EQ(CmdSeqAfter(0), 1u);
    EXPECT_EQ(CmdSeqAfter(41), 42u);
    EXPECT_EQ(CmdSeqAfter(0xFFFFFFE), 0xFFFFFFFu);
    EXPECT_EQ(CmdSeqAfter(0xFFFFFFF), 1u);
    std::vector<std::vector<uint64_t>> got(8);
    std::vector<std::thread> ts;
    for (auto& g : got)
        ts.emplace_back([&g] {
            for (int i = 0; i < 5000; ++i) g.push_back(NextCmdSeq());
        });
    for (auto& t : ts) t.join();
    std::set<uint64_t> all;
    for (auto& g : got) all.insert(g.begin(), g.end());
    EXPECT_EQ(all.size(), 8u * 5000u);
}

}  // namespace
}  // namespace pellwin::qerpc
