// The search with its literal broadcast targets, in a namespace pair joined
// by a veth on 192.168.9.0/24: the fake camera listens on the far end's
// adapter and answers from there. Nothing leaves the two namespaces.
#include <gtest/gtest.h>

#include "lan_cameras.h"
#include "testnet.h"
#include "uauser/wifiap.h"

namespace pellwin::uauser {
namespace {

std::string g_why;

class Namespace : public ::testing::Environment {
public:
    void SetUp() override { testnet::isolate(&g_why); }
};

[[maybe_unused]] const auto* const g_env = ::testing::AddGlobalTestEnvironment(new Namespace);

TEST(LanSearchNamespace, TheBroadcastTargetsFindTheCameraInTheOtherNamespace) {
    if (!testnet::isolated()) GTEST_SKIP() << "needs a network namespace of its own (run as root): " << g_why;
    testnet::Peer far;
    ASSERT_TRUE(far.ok());
    if (!testnet::vethPair("lsa0", "lsa1", far, "192.168.9.1/24", "192.168.9.2/24"))
        GTEST_SKIP() << "cannot make a veth pair here";
    std::unique_ptr<qerpc_peer::CameraMode> cam;
    std::string err;
    far.run([&] {
        qerpc_peer::CameraMode::Config c;
        c.proto = "udp";
        c.key = testsupport::RunKey();
        c.device = "lsa1";
        cam = std::make_unique<qerpc_peer::CameraMode>(c);
        if (!cam->Start(err)) cam.reset();
    });
    ASSERT_TRUE(cam) << err;
    ASSERT_TRUE(cam->ScriptDiscovery(qerpc_peer::DiscoveryReply{"NS1", "10.0.0.99"}, err)) << err;
    // The default access point and the fixed subnet address: 192.168.9.255.
    auto devs = WifiAP().DiscoveryAll("255.255.255.255", "", "", cam->Port(), 1000);
    ASSERT_EQ(devs.size(), 1u);
    EXPECT_EQ(devs[0].Did, "NS1");
    EXPECT_EQ(devs[0].Ipaddr, "192.168.9.2");
    EXPECT_GE(cam->Probes(), 1u);
    far.run([&] { cam.reset(); });
}

}  // namespace
}  // namespace pellwin::uauser
