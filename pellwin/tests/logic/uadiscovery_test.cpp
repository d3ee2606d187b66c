// The local-network search command in a namespace pair joined by a veth on
// 192.168.9.0/24, the fake camera answering from the far end. Nothing
// leaves the two namespaces; without the rights to make them it skips.
#include <gtest/gtest.h>

#include "UADiscovery.pb.h"
#include "logic/luadiscovery.h"
#include "testnet.h"
#include "uauser/far_camera.h"

namespace pellwin::logic {
namespace {

using uauser::testing::IsolatedNamespace;

// Registered during static initialization, so the environment is in place before the first test
// runs. Googletest owns the object from here on and deletes it, and the variable exists only so
// that its initializer runs.
[[maybe_unused]] const auto* const g_env = ::testing::AddGlobalTestEnvironment(new IsolatedNamespace);

// Runs one search with a one second timeout and expects it to succeed. A null reply is turned into
// an empty Resp so the caller can go on reading it; the two expectations are what tell a failed
// call from a search that found nothing.
UADiscovery::Resp search(int32_t port) {
    UADiscovery::Req req;
    req.set_port(port);
    req.set_timeoutms(1000);
    auto [reply, code, err] = LUADiscovery(qorvtx::Context::Background(), nullptr, nullptr, req);
    EXPECT_EQ(code, kCodeOK);
    EXPECT_FALSE(err.has_value());
    return reply ? *reply : UADiscovery::Resp();
}

TEST(LogicUADiscovery, TheCameraInTheOtherNamespaceWithEveryField) {
    if (!testnet::isolated()) GTEST_SKIP() << "needs a network namespace of its own (run as root): "
                                            << IsolatedNamespace::why();
    uauser::testing::FarCamera far("lud");
    // Without the link the test is skipped, but a link with no camera behind it is a failure.
    if (!far.linked) GTEST_SKIP() << far.why;
    ASSERT_TRUE(far.cam) << far.why;
    auto& cam = far.cam;
    std::string err;
    qerpc_peer::DiscoveryReply answer{"UAD1", "10.0.0.99"};
    answer.netmask = "255.255.0.0";
    answer.lisPort = 6012;
    answer.sdkVer = "3.4.5";
    answer.mode = 2;
    answer.lsign = "ls-77";
    ASSERT_TRUE(cam->ScriptDiscovery(answer, err)) << err;

    auto r = search(cam->Port());
    ASSERT_EQ(r.devices_size(), 1);
    const auto& d = r.devices(0);
    EXPECT_EQ(d.did(), "UAD1");
    EXPECT_EQ(d.ipaddr(), "192.168.9.2") << "where the answer came from, not the claim";
    EXPECT_EQ(d.netmask(), "255.255.0.0");
    EXPECT_EQ(d.lis_port(), 6012);
    EXPECT_EQ(d.sdk_ver(), "3.4.5");
    EXPECT_EQ(d.mode(), 2u);
    EXPECT_EQ(d.lsign(), "ls-77");
    // The scripted answer sets neither of these two, so they must come through as defaults.
    EXPECT_EQ(d.skill(), "");
    EXPECT_FALSE(d.iotdevice());
}

TEST(LogicUADiscovery, NothingAnsweringGivesNoDevices) {
    if (!testnet::isolated()) GTEST_SKIP() << "needs a network namespace of its own (run as root): "
                                            << IsolatedNamespace::why();
    // Silence counts as success: search() still expects kCodeOK, here with an empty list.
    EXPECT_EQ(search(6011).devices_size(), 0);
}

}  // namespace
}  // namespace pellwin::logic
