// The search with its literal broadcast targets, in a namespace pair joined
// by a veth on 192.168.9.0/24: the fake camera listens on the far end's
// adapter and answers from there. Nothing leaves the two namespaces.
#include <gtest/gtest.h>

#include "far_camera.h"
#include "testnet.h"
#include "uauser/wifiap.h"

namespace pellwin::uauser {
namespace {

using testing::IsolatedNamespace;

[[maybe_unused]] const auto* const g_env = ::testing::AddGlobalTestEnvironment(new IsolatedNamespace);

TEST(LanSearchNamespace, TheBroadcastTargetsFindTheCameraInTheOtherNamespace) {
    if (!testnet::isolated()) GTEST_SKIP() << "needs a network namespace of its own (run as root): "
                                            << IsolatedNamespace::why();
    testing::FarCamera far("lsa");
    if (!far.linked) GTEST_SKIP() << far.why;
    ASSERT_TRUE(far.cam) << far.why;
    auto& cam = far.cam;
    std::string err;
    ASSERT_TRUE(cam->ScriptDiscovery(qerpc_peer::DiscoveryReply{"NS1", "10.0.0.99"}, err)) << err;
    // The default access point and the fixed subnet address: 192.168.9.255.
    auto devs = WifiAP().DiscoveryAll("255.255.255.255", "", "", cam->Port(), 1000);
    ASSERT_EQ(devs.size(), 1u);
    EXPECT_EQ(devs[0].Did, "NS1");
    EXPECT_EQ(devs[0].Ipaddr, "192.168.9.2");
    EXPECT_GE(cam->Probes(), 1u);
}

}  // namespace
}  // namespace pellwin::uauser
