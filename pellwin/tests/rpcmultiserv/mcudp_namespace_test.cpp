// The runner's multicast listener inside a network namespace of its own,
// where the group's route may point at the loopback device.
#include <gtest/gtest.h>

#include "runner_support.h"
#include "support/multicast_namespace.h"

namespace pellwin::rpcmultiserv {
namespace {

using namespace testing;

testsupport::MulticastNamespace& g_net = testsupport::MulticastNamespace::Get();

TEST(RunnerMulticast, TheGroupListenerAnswersTheTestCommand) {
    if (!g_net.Ready()) GTEST_SKIP() << "needs a network namespace of its own (run as root): " << g_net.Why();
    const uint16_t port = FreePort(SOCK_DGRAM);
    Runner r({Lis("mcudp://228.18.6.23:" + std::to_string(port))});
    auto st = r.ms->Start();
    ASSERT_TRUE(st.ok()) << st.error().text();
    ASSERT_EQ(r.ms->UDPServers().size(), 1u);

    qerpc_peer::Push push{kTestCmd, 9, Encode(testsupport::MakeReq("to the group"))};
    const Bytes frame = qerpc_peer::CmdFrame(push, testsupport::RunKey(), packets::kProtoDatagram);
    std::string answer;
    ASSERT_TRUE(testsupport::SendToGroup("228.18.6.23", port, std::string(frame.begin(), frame.end()), &answer));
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
