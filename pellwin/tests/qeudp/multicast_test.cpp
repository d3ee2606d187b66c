// The multicast listener inside a network namespace of its own, where the
// group's route may point at the loopback device.
#include "qerpc/qeudp/multicast.h"

#include "qerpc/rpcudpserver.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "testnet.h"

namespace pellwin::qeudp {
namespace {

using namespace std::chrono_literals;

std::string g_why;

class Namespace : public ::testing::Environment {
public:
    void SetUp() override {
        if (!testnet::isolate(&g_why)) return;
        if (testnet::sh("ip link set lo multicast on && ip route add 224.0.0.0/4 dev lo") != 0)
            g_why = "cannot route multicast over the loopback device";
    }
};

[[maybe_unused]] const auto* const g_env = ::testing::AddGlobalTestEnvironment(new Namespace);

bool ready() { return testnet::isolated() && g_why.empty(); }

// One datagram to the group, leaving through the loopback device.
bool sendToGroup(const std::string& group, uint16_t port, const std::string& data) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    in_addr lo{};
    lo.s_addr = htonl(INADDR_LOOPBACK);
    ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &lo, sizeof lo);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, group.c_str(), &to.sin_addr);
    long n = ::sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(fd);
    return n == static_cast<long>(data.size());
}

uint16_t freeUdpPort() {
    auto probe = UDPSocket::Listen(udp::endpoint(boost::asio::ip::address_v4::any(), 0), false).value();
    return probe->LocalEndpoint().port();
}

TEST(Multicast, EmptyGroupJoinsTheDefaultGroupAndReceives) {
    if (!ready()) GTEST_SKIP() << "needs a network namespace of its own (run as root): " << g_why;
    uint16_t port = freeUdpPort();
    auto srv = NewMulticastServer("", port, -1);
    ASSERT_TRUE(srv.ok()) << srv.error().text();
    EXPECT_EQ(srv.value()->Port(), 0);
    ASSERT_TRUE(sendToGroup(kDefaultMulticastGroup, port, "to the group"));
    auto c = srv.value()->Accept();
    ASSERT_TRUE(c.ok());
    uint8_t buf[64];
    auto r = c.value()->Read(buf, sizeof buf);
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), r.value()), "to the group");
}

TEST(Multicast, TheInterfaceSettingChoosesWhereToJoin) {
    if (!ready()) GTEST_SKIP() << "needs a network namespace of its own (run as root): " << g_why;
    SetMulticastInterface("127.0.0.1");
    uint16_t port = freeUdpPort();
    auto srv = NewMulticastServer("228.18.6.23", port, -1);
    SetMulticastInterface("");
    ASSERT_TRUE(srv.ok()) << srv.error().text();
    ASSERT_TRUE(sendToGroup("228.18.6.23", port, "on lo"));
    ASSERT_TRUE(srv.value()->Accept().ok());
}

TEST(Multicast, TheRpcServerAnswersWhatWasSentToTheGroup) {
    if (!ready()) GTEST_SKIP() << "needs a network namespace of its own (run as root): " << g_why;
    uint16_t port = freeUdpPort();
    auto srv = qerpc::NewRPCMulticastServer("", port, -1);
    ASSERT_TRUE(srv.ok()) << srv.error().text();
    std::atomic<int> beats{0};
    srv.value()->HBCB = [&](packets::HBPacket&, const qetcp::RPCConnPtr&) -> Status {
        beats.fetch_add(1);
        return Ok();
    };
    std::thread serving([&] { srv.value()->Serve(); });
    ASSERT_TRUE(sendToGroup(kDefaultMulticastGroup, port, std::string("Qp\x38\x00", 4)));
    auto until = std::chrono::steady_clock::now() + 5s;
    while (beats.load() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(beats.load(), 1);
    srv.value()->Stop();
    serving.join();
}

TEST(Multicast, RefusesWhatIsNoGroup) {
    auto srv = NewMulticastServer("10.0.0.1", 0, -1);
    ASSERT_FALSE(srv.ok());
    EXPECT_EQ(srv.error().text(), "listen udp 10.0.0.1:0: invalid multicast group");
}

}  // namespace
}  // namespace pellwin::qeudp
