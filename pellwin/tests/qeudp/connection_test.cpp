// UDP client connections and the shared Connection operations.
#include "qerpc/qeudp/client.h"

#include <gtest/gtest.h>

#include "qerpc/qeudp/server.h"
#include "raw_udp.h"

namespace pellwin::qeudp {
namespace {

using namespace std::chrono_literals;
using testing::RawUdp;

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(ClientConn, SendsAndReadsDatagramsOnItsOwnSocket) {
    RawUdp peer;
    auto cli = NewClientConn(peer.Name(), 5);
    EXPECT_EQ(cli->Read(nullptr, 0).error().text(), "not init Connection");
    ASSERT_TRUE(cli->Connect().ok());
    auto c = cli->Current();
    EXPECT_TRUE(c->Connected());
    EXPECT_EQ(c->Type(), "U");
    EXPECT_EQ(c->RemoteAddr(), peer.Name());
    ASSERT_TRUE(cli->Write(B("ping").data(), 4).ok());
    uint16_t from = 0;
    EXPECT_EQ(peer.Recv(5s, nullptr, &from), "ping");
    ASSERT_TRUE(peer.SendTo(from, "pong"));
    uint8_t buf[64];
    auto r = cli->Read(buf, sizeof buf);
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), r.value()), "pong");
    auto sp = c->GetSpeed();
    EXPECT_EQ(sp.readTotal, 4);
    EXPECT_EQ(sp.writeTotal, 4);
    EXPECT_GT(c->GetLastActive().readMs, 0);
}

TEST(ClientConn, ReadFailsWithTheSocketsTimeout) {
    RawUdp silent;
    auto cli = NewClientConn(silent.Name(), 1);
    ASSERT_TRUE(cli->Connect().ok());
    auto start = std::chrono::steady_clock::now();
    uint8_t buf[16];
    auto r = cli->Read(buf, sizeof buf);
    ASSERT_FALSE(r.ok());
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1s);
    auto c = cli->Current();
    EXPECT_EQ(r.error().text(), Sprintf("read udp %s->%s: i/o timeout", c->LocalAddr(), silent.Name()));
}

TEST(ClientConn, ConnectFailsOnABadAddressAndReconnectMakesANewConnection) {
    EXPECT_EQ(NewClientConn("nohost", 1)->Connect().error().text(), "address nohost: missing port in address");
    RawUdp peer;
    auto cli = NewClientConn(peer.Name(), 1);
    ASSERT_TRUE(cli->Connect().ok());
    auto first = cli->Current();
    ASSERT_TRUE(cli->Reconnect().ok());
    EXPECT_NE(cli->Current(), first);
    EXPECT_TRUE(first->IsClose());
    EXPECT_FALSE(cli->IsClose());
    ASSERT_TRUE(cli->Disconnect().ok());
    EXPECT_EQ(cli->Close().error().text(), "conn is closed");
    uint8_t b[1];
    EXPECT_EQ(cli->Read(b, 1).error().text(), "use close connection");
    EXPECT_EQ(cli->Write(b, 1).error().text(), "use close connection");
}

TEST(Connection, TextsOfVirtualAndClientConnections) {
    auto srv = NewUDPServer("127.0.0.1", 0, -1).value();
    RawUdp peer;
    auto v = srv->GetUDPConn(udp::endpoint(boost::asio::ip::address_v4::loopback(), peer.Port())).value();
    std::string port = std::to_string(srv->LocalEndpoint().port());
    EXPECT_EQ(v->String(), "U-" + port + "-" + peer.Name());
    EXPECT_EQ(v->LogPre(), "U-127.0.0.1:" + port + "-" + peer.Name());
    EXPECT_EQ(v->LogPreShort(), "U-" + peer.Name());
    EXPECT_EQ(v->LocalAddr(), "127.0.0.1:" + port);
    EXPECT_TRUE(v->SetDeadline(qetcp::Clock::now()).ok());
    EXPECT_EQ(v->GetAttr().error().text(), "not set attr");
    ASSERT_TRUE(v->SetAttr(std::any(7)).ok());
    EXPECT_EQ(std::any_cast<int>(v->GetAttr().value()), 7);
    v->SetAutoCrypt(false, Bytes());
    EXPECT_FALSE(v->AutoCrypt());
    v->SetAutoCrypt(true, B("k"));
    EXPECT_EQ(v->FixAESKey(), B("k"));
    v->SetAutoCrypt(true, Bytes());
    EXPECT_EQ(v->FixAESKey(), B("k"));
    for (int i = 1; i <= 65535; ++i) (void)v->GetSeqID();
    EXPECT_EQ(v->GetSeqID(), 1u);
}

TEST(Connection, CloseCallbackRunsOnceAndLiveWindowsGo) {
    SetRealFlag(true);
    auto srv = NewUDPServer("127.0.0.1", 0, -1).value();
    RawUdp peer;
    auto v = srv->GetUDPConn(udp::endpoint(boost::asio::ip::address_v4::loopback(), peer.Port())).value();
    int calls = 0;
    ASSERT_TRUE(v->SetCloseCB([&](const qetcp::RPCConnPtr&) { ++calls; }).ok());
    ASSERT_TRUE(v->Write(B("abc").data(), 3).ok());
    EXPECT_EQ(v->GetLiveSpeed().sendBytes, 3);
    ASSERT_TRUE(v->Close().ok());
    SetRealFlag(false);
    EXPECT_FALSE(v->Close().ok());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(v->GetLiveSpeed().sendBytes, 0);
    EXPECT_EQ(v->GetLastActive().writeMs, 0);
}

}  // namespace
}  // namespace pellwin::qeudp
