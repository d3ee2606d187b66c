// The RPC UDP server against plain sockets speaking qerpc datagrams.
#include "qerpc/rpcudpserver.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/log_capture.h"
#include "udp_support.h"

namespace pellwin::qerpc {
namespace {

using namespace std::chrono_literals;
using namespace testing;
using testsupport::EchoController;
using testsupport::EchoService;
using testsupport::MakeReq;

struct Serving {
    RPCUDPServerPtr srv;
    std::thread thread;
    std::atomic<bool> returned{false};

    explicit Serving(RPCUDPServerPtr s) : srv(std::move(s)) {
        thread = std::thread([this] {
            srv->Serve();
            returned.store(true);
        });
    }
    ~Serving() {
        srv->Stop();
        if (thread.joinable()) thread.join();
    }
    uint16_t Port() const { return srv->UDPServer->LocalEndpoint().port(); }
};

struct UdpServer : ::testing::Test {
    testsupport::LogCapture logs;
    std::shared_ptr<EchoController> ctl = std::make_shared<EchoController>();

    RPCUDPServerPtr make(const std::function<void(RPCUDPServer&)>& setup = nullptr) {
        auto s = NewRPCUDPServer("127.0.0.1", 0, -1);
        EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error().text());
        s.value()->Service = EchoService(kEcho, ctl);
        if (setup) setup(*s.value());
        return s.value();
    }
};

TEST_F(UdpServer, AnswersRequestsAndStopEndsServeWithTheAcceptError) {
    Serving run(make());
    RawUdp peer;
    ASSERT_TRUE(peer.SendTo(run.Port(), DatagramRequest(kEcho, 7, MakeReq("over udp"))));
    bool got = false;
    std::string answer = peer.Recv(5s, &got);
    ASSERT_TRUE(got);
    EXPECT_EQ(answer.substr(0, 2), "Qp");
    EXPECT_EQ(AnswerText(answer), "over udp");
    EXPECT_TRUE(logs.Has("RPCUDPServer.Serve, uri: udp://127.0.0.1:0, mode: 1(0,order; 1, go; 2, worker), runing...",
                         "info"));
    run.srv->Stop();
    ASSERT_TRUE(waitUntil([&] { return run.returned.load(); }, 60s));
    EXPECT_TRUE(logs.Has("srv.Accept(), error: ctx.Done(), exit Accept: (0).", "error"));
}

TEST_F(UdpServer, EndOfStreamClosesQuietlyAndTheCountLingers) {
    Serving run(make());
    RawUdp peer;
    ASSERT_TRUE(peer.SendTo(run.Port(), ""));
    std::string line = "RPCUDPServer, UDP Close: " + peer.Name() + ".";
    ASSERT_TRUE(logs.WaitFor(line, 5s, 1, "info"));
    auto closedAt = std::chrono::steady_clock::now();
    EXPECT_EQ(run.srv->Count(), 1);
    EXPECT_FALSE(logs.Has(peer.Name() + ", handleConnect exit"));
    ASSERT_TRUE(waitUntil([&] { return run.srv->Count() == 0; }, 10s));
    EXPECT_GE(std::chrono::steady_clock::now() - closedAt, 2500ms);
}

TEST_F(UdpServer, AHandlerErrorEchoingALongValueLogsABoundedLine) {
    ctl->onReq = [](const RPCConnPtr&, packets::CmdPacket&, const qerpctest::Req& r) -> Status {
        // What a controller does with a caller's id it cannot find, grown
        // past what a datagram can carry.
        std::string id;
        while (id.size() < (1u << 20)) id += r.text();
        return Error("session_id " + id + " not found");
    };
    Serving run(make());
    RawUdp peer;
    ASSERT_TRUE(peer.SendTo(run.Port(), DatagramRequest(kEcho, 7, MakeReq("0123456789abcdef"))));
    ASSERT_TRUE(logs.WaitFor(peer.Name() + ", handlePacket, error: ", 5s, 1, "error"));
    auto lines = logs.Matching(peer.Name() + ", handlePacket, error: ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_LT(lines[0].msg.size(), 1024u + 300u);
    EXPECT_NE(lines[0].msg.find("session_id 0123456789abcdef"), std::string::npos);
    EXPECT_NE(lines[0].msg.find(" bytes)"), std::string::npos);
}

TEST_F(UdpServer, ARawPacketIsNotSupported) {
    Serving run(make([](RPCUDPServer& s) {
        s.ConnectCB = [](const RPCConnPtr& c) {
            c->SetAutoCrypt(false, Bytes());
            c->SetReadRawPacket(true);
        };
    }));
    RawUdp peer;
    ASSERT_TRUE(peer.SendTo(run.Port(), "raw bytes"));
    EXPECT_TRUE(logs.WaitFor(peer.Name() + ", handlePacket, error: not support pkg.(type).", 5s, 1, "error"));
}

TEST_F(UdpServer, AThrowingCallbackIsLoggedAndTheNextPacketHandled) {
    std::atomic<int> calls{0};
    Serving run(make([&](RPCUDPServer& s) {
        s.SetPktMode(kModeOrder);
        s.RunTK = false;
        s.CmdCB = [&](packets::CmdPacket& p, const RPCConnPtr& c) -> Status {
            if (calls.fetch_add(1) == 0) throw std::runtime_error("boom");
            return s.defcmdcb(p, c);
        };
    }));
    RawUdp peer;
    ASSERT_TRUE(peer.SendTo(run.Port(), DatagramRequest(kEcho, 1, MakeReq("first"))));
    ASSERT_TRUE(peer.SendTo(run.Port(), DatagramRequest(kEcho, 2, MakeReq("second"))));
    bool got = false;
    EXPECT_EQ(AnswerText(peer.Recv(5s, &got)), "second");
    EXPECT_TRUE(logs.Has(peer.Name() + ", tigger recover, error: boom.", "warn"));
    EXPECT_TRUE(logs.Has("panic, Stack:\n", "warn"));
}

TEST_F(UdpServer, HeartbeatsEchoAndUnknownCommandsGetCodeOne) {
    Serving run(make([](RPCUDPServer& s) { s.SetPktMode(kModeWorker); }));
    RawUdp peer;
    ASSERT_TRUE(peer.SendTo(run.Port(), std::string("Qp\x38\x00", 4)));
    bool got = false;
    EXPECT_EQ(peer.Recv(5s, &got), std::string("Qp\x38\x00", 4));
    ASSERT_TRUE(got);
    ASSERT_TRUE(peer.SendTo(run.Port(), DatagramRequest(999, 3, MakeReq("who"))));
    uint64_t code = 0;
    (void)AnswerText(peer.Recv(5s, &got), &code);
    ASSERT_TRUE(got);
    EXPECT_EQ(code, 1u);
}

TEST_F(UdpServer, ConnectAndListenReportsTheInterfaceAddress) {
    SetRandUDPPortProbe("127.0.0.1:53");
    auto cl = NewRPCUDPConnectAndListen(EchoService(kEcho, ctl), 0);
    SetRandUDPPortProbe(kDefaultRandUDPPortProbe);
    ASSERT_TRUE(cl.ok()) << cl.error().text();
    EXPECT_EQ(cl.value().ip, "127.0.0.1");
    EXPECT_GT(cl.value().port, 0);
    EXPECT_EQ(cl.value().server->ListenIP(), "127.0.0.1");
    EXPECT_EQ(cl.value().server->ReadTimeout(), 6);
    EXPECT_EQ(cl.value().server->UDPServer->LocalAddrText(), "");
    EXPECT_EQ(qeudp::EndpointText(cl.value().server->UDPServer->LocalEndpoint()),
              "0.0.0.0:" + std::to_string(cl.value().port));
    Serving run(cl.value().server);
    RawUdp peer;
    ASSERT_TRUE(peer.SendTo(static_cast<uint16_t>(cl.value().port), DatagramRequest(kEcho, 9, MakeReq("found"))));
    bool got = false;
    EXPECT_EQ(AnswerText(peer.Recv(5s, &got)), "found");
}

TEST_F(UdpServer, ConnectAndListenFailsWhenTheProbeDoesNotResolve) {
    SetRandUDPPortProbe("no-port");
    auto cl = NewRPCUDPConnectAndListen(nullptr, 0);
    SetRandUDPPortProbe(kDefaultRandUDPPortProbe);
    ASSERT_FALSE(cl.ok());
    EXPECT_EQ(cl.error().text(), "GetRandUDPPort(), address no-port: missing port in address");
}

TEST_F(UdpServer, ConnectAndDisconnectCallbacksSeeEveryPeer) {
    std::atomic<int> connects{0}, disconnects{0};
    Serving run(make([&](RPCUDPServer& s) {
        s.ConnectCB = [&](const RPCConnPtr&) { connects.fetch_add(1); };
        s.DisconnectCB = [&](const RPCConnPtr&) { disconnects.fetch_add(1); };
    }));
    RawUdp a, b;
    ASSERT_TRUE(a.SendTo(run.Port(), ""));
    ASSERT_TRUE(b.SendTo(run.Port(), ""));
    EXPECT_TRUE(WaitCount(connects, 2, 5s));
    EXPECT_TRUE(WaitCount(disconnects, 2, 5s));
}

}  // namespace
}  // namespace pellwin::qerpc
