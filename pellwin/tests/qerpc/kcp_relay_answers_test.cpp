// Invoke answers over KCP through the lossy relay, with no loss and with
// 10 % loss, are byte for byte those of plain datagrams: sending at once in
// no-delay mode leaves resends and window updates to the clock.
#include <gtest/gtest.h>

#include "lossy_relay.h"
#include "qerpc/qeudp/server.h"
#include "qerpc/udpcliconn.h"
#include "udp_support.h"

namespace pellwin::qerpc::testing {
namespace {

using namespace std::chrono_literals;
using testsupport::MakeReq;

struct Link {
    std::unique_ptr<qerpc_peer::QerpcPeer> camera;
    std::unique_ptr<udp_lossy_relay::LossyRelay> relay;
    qeudp::UDPServerPtr srv;
    UDPCliConnPtr conn;

    Link(double loss, bool kcp, const ServicePtr& svc) {
        camera = StartUdpPeer(kcp);
        udp_lossy_relay::LossyRelay::Config rc;
        rc.target = camera->Port();
        rc.loss = loss;
        rc.seed = 81;
        relay = std::make_unique<udp_lossy_relay::LossyRelay>(rc);
        std::string error;
        EXPECT_TRUE(relay->Start(error)) << error;
        srv = qeudp::NewUDPServer("127.0.0.1", 0, -1).value();
        auto v = srv->GetUDPConn(qeudp::udp::endpoint(boost::asio::ip::address_v4::loopback(), relay->Port())).value();
        conn = MakeUDPCliConn(svc, qeudp::MakeClientConn(v, "", 15), 0).value();
        conn->SyncWriteTimeoutMs = 10000;
        if (kcp) conn->KCPStart(121, KcpSetting{});
    }
    ~Link() {
        (void)conn->Close();
        (void)srv->Close();
    }
};

// What identifies an answer: its code, command, message type and payload.
struct Answer {
    uint64_t code = 0;
    uint64_t cmdID = 0;
    uint8_t messageType = 0;
    Bytes payload;
    bool operator==(const Answer& o) const {
        return code == o.code && cmdID == o.cmdID && messageType == o.messageType && payload == o.payload;
    }
};

std::vector<Answer> answersOver(Link& link) {
    std::vector<Answer> out;
    // Sizes within one KCP segment and across two, all within the 1500
    // bytes a plain datagram may have.
    for (size_t size : {size_t{1}, size_t{100}, size_t{1000}, size_t{1350}}) {
        for (int i = 0; i < 5; ++i) {
            auto a = link.conn->Invoke(Context::Background(), kEcho, MakeReq(std::string(size, char('a' + i)), i));
            EXPECT_TRUE(a.ok()) << (a.ok() ? "" : a.error().text());
            if (!a.ok()) return out;
            const auto& p = *a.value().Packet;
            out.push_back({p.Code, p.CmdID, p.MessageType, p.Payload});
        }
    }
    return out;
}

TEST(KcpRelayAnswers, KcpAtNoAndTenPercentLossMatchPlainDatagrams) {
    auto svc = testsupport::EchoService(kEcho, std::make_shared<testsupport::EchoController>());
    std::vector<Answer> plain;
    {
        Link link(0, false, svc);
        plain = answersOver(link);
    }
    ASSERT_EQ(plain.size(), 20u);
    for (double loss : {0.0, 0.10}) {
        SCOPED_TRACE(loss);
        Link link(loss, true, svc);
        auto overKcp = answersOver(link);
        ASSERT_EQ(overKcp.size(), plain.size());
        for (size_t i = 0; i < plain.size(); ++i) EXPECT_TRUE(overKcp[i] == plain[i]) << "answer " << i;
    }
}

}  // namespace
}  // namespace pellwin::qerpc::testing
