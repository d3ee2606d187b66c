// The runner's multicast listener inside a network namespace of its own,
// where the group's route may point at the loopback device.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>

#include "runner_support.h"
#include "testnet.h"

namespace pellwin::rpcmultiserv {
namespace {

using namespace testing;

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

// One datagram to the group over the loopback device, and the unicast answer.
std::string exchange(const std::string& group, uint16_t port, const Bytes& datagram) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    in_addr lo{};
    lo.s_addr = htonl(INADDR_LOOPBACK);
    ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &lo, sizeof lo);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, group.c_str(), &to.sin_addr);
    std::string answer;
    if (::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) > 0) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) == 1) {
            char buf[65536];
            const long n = ::recv(fd, buf, sizeof buf, 0);
            if (n > 0) answer.assign(buf, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return answer;
}

TEST(RunnerMulticast, TheGroupListenerAnswersTheTestCommand) {
    if (!ready()) GTEST_SKIP() << "needs a network namespace of its own (run as root): " << g_why;
    const uint16_t port = FreePort(SOCK_DGRAM);
    Runner r({Lis("mcudp://228.18.6.23:" + std::to_string(port))});
    auto st = r.ms->Start();
    ASSERT_TRUE(st.ok()) << st.error().text();
    ASSERT_EQ(r.ms->UDPServers().size(), 1u);

    qerpc_peer::Push push{kTestCmd, 9, Encode(testsupport::MakeReq("to the group"))};
    const std::string answer =
        exchange("228.18.6.23", port, qerpc_peer::CmdFrame(push, testsupport::RunKey(), packets::kProtoDatagram));
    ASSERT_FALSE(answer.empty());
    auto parsed = packets::UnpackUDPQERPC(reinterpret_cast<const uint8_t*>(answer.data()), answer.size());
    ASSERT_TRUE(parsed.ok()) << parsed.error().text();
    auto* cmd = packets::PacketAs<packets::CmdPacket>(parsed.value());
    ASSERT_NE(cmd, nullptr);
    EXPECT_EQ(cmd->Code, 0u);
    EXPECT_EQ(RespText(*cmd), "to the group");
}

}  // namespace
}  // namespace pellwin::rpcmultiserv
