// ClientConn and TCPServer: dialling, redialling, refusals and listener errors.
#include "qerpc/qetcp/client.h"

#include <gtest/gtest.h>

#include <future>

#include "pair.h"
#include "qerpc/qetcp/server.h"

namespace pellwin::qetcp {
namespace {

using namespace std::chrono_literals;

// A port nothing listens on: bound once, then released.
std::string closedAddress() {
    auto s = NewTCPServer("127.0.0.1:0");
    std::string addr = s.value()->Addr();
    return addr;
}

TEST(ClientConn, WithoutAConnectionEveryOperationSaysSo) {
    ClientConn c("tcp://127.0.0.1:1", {}, 1s);
    uint8_t b = 0;
    EXPECT_EQ(c.GetState().error().text(), "not init Connection");
    EXPECT_EQ(c.Write(&b, 1).error().text(), "not init Connection");
    EXPECT_EQ(c.Read(&b, 1).error().text(), "not init Connection");
    EXPECT_EQ(c.Close().error().text(), "not init Connection");
    EXPECT_EQ(c.Disconnect().error().text(), "not init Connection");
    EXPECT_EQ(c.SetAttr(1).error().text(), "not init Connection");
    EXPECT_EQ(c.GetAttr().error().text(), "not init Connection");
    EXPECT_EQ(c.SetCloseCB(nullptr).error().text(), "not init Connection");
    EXPECT_TRUE(c.IsClose());
    EXPECT_EQ(c.GetLastActive().readMs, 0);
}

TEST(ClientConn, RefusalsOfConnect) {
    struct Row {
        std::string url;
        std::string error;  // a part of the text
    };
    const Row rows[] = {
        {"udp://127.0.0.1:9", "unknown protocol: udp"},
        {"http://127.0.0.1:9", "unknown protocol: http"},
        {"127.0.0.1:9", "missing protocol scheme"},
        {"tcp://127.0.0.1", "missing port in address"},
        {"tcp://" + closedAddress(), "connect: connection refused"},
    };
    for (const auto& row : rows) {
        ClientConn c(row.url, {}, 1s);
        auto st = c.Connect();
        ASSERT_FALSE(st.ok()) << row.url;
        EXPECT_NE(st.error().text().find(row.error), std::string::npos) << row.url << ": " << st.error().text();
    }
}

TEST(ClientConn, ConnectWhileOpenIsRefusedThenAllowedAfterDisconnect) {
    auto p = testing::MakePair();
    auto st = p.client->Connect();
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().text(), "conn status: 3, not 0");
    auto first = p.dialled();
    ASSERT_TRUE(p.client->Disconnect().ok());
    EXPECT_TRUE(first->IsClose());
    auto accepted = std::async(std::launch::async, [&] { return p.server->Accept(); });
    ASSERT_TRUE(p.client->Connect().ok());
    ASSERT_TRUE(accepted.get().ok());
    EXPECT_NE(p.dialled(), first);
    EXPECT_TRUE(first->IsClose());  // the old object stays closed for whoever holds it
    EXPECT_FALSE(p.client->IsClose());
}

TEST(ClientConn, ReconnectWaitsTheDelayAfterClosing) {
    auto p = testing::MakePair();
    for (int delay : {0, 3}) {
        auto first = p.dialled();
        auto accepted = std::async(std::launch::async, [&] { return p.server->Accept(); });
        auto t0 = std::chrono::steady_clock::now();
        ASSERT_TRUE(p.client->Reconnect(delay).ok());
        auto took = std::chrono::steady_clock::now() - t0;
        ASSERT_TRUE(accepted.get().ok());
        EXPECT_TRUE(first->IsClose());
        EXPECT_NE(p.dialled()->LocalAddr(), first->LocalAddr());
        if (delay == 3) EXPECT_GE(took, 3s);
    }
}

TEST(TCPServer, ListenAndAcceptErrors) {
    auto s = NewTCPServer("127.0.0.1:0");
    ASSERT_TRUE(s.ok());
    auto again = NewTCPServer(s.value()->Addr());
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().text(), "listen tcp " + s.value()->Addr() + ": bind: address already in use");
    auto bad = NewTCPServer("127.0.0.1");
    ASSERT_FALSE(bad.ok());

    auto accepting = std::async(std::launch::async, [&] { return s.value()->Accept(); });
    // nothing more may follow: the accept blocks
    ASSERT_EQ(accepting.wait_for(100ms), std::future_status::timeout);
    ASSERT_TRUE(s.value()->Close().ok());
    auto r = accepting.get();
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().text().find("use of closed network connection"), std::string::npos);
    // The port is free again.
    EXPECT_TRUE(NewTCPServer(s.value()->Addr()).ok());
}

}  // namespace
}  // namespace pellwin::qetcp
