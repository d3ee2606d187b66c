// The setup worker's free-address commands in a network namespace of the
// test's own: our side a veth in a /24 named by free_ip_adapter, the peer
// holding the gateway and a few answering addresses. Devices are scripted
// and keep the settings they were sent; the scan and the echo are real.
// Nothing leaves the namespaces.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "support/settingsfile.h"
#include "support/isolatednet.h"
#include "support/setupworkerharness.h"
#include "support/testapplication.h"
#include "tarvlog/captureappender.h"
#include "testnet.h"
#include "utils/freeippool.h"

namespace {

using ostrel_test::DeviceTraits;
using Slot = ScriptedDevice::Slot;

// Set in the child run that has no right to any echo socket.
constexpr const char *kNoEchoChild = "SETUP_NO_ECHO_CHILD";

// Registered during static initialization, so it is in place before the tests are run. googletest
// takes ownership of the environment, so nothing here may delete it.
const auto *const g_env =
    ::testing::AddGlobalTestEnvironment(new ostrel_test::IsolatedNetEnvironment(kNoEchoChild));

quint32 host(const char *text) { return ntohl(inet_addr(text)); }

// Keeps the order in which the device got its settings and drops calls to its other slots, so a
// test can check both how many settings were sent and what they held.
std::vector<ScriptedDevice::Call> networkCalls(const ScriptedDevice &device)
{
    std::vector<ScriptedDevice::Call> out;
    for (const auto &c : device.calls()) {
        if (c.slot == Slot::LanSetNetwork) out.push_back(c);
    }
    return out;
}

// stw0 10.9.20.77/24 with the default route; the peer holds .1 (gateway),
// .2 and .3.
class SetupWorkerNet : public ::testing::Test
{
protected:
    // Runs once for the whole suite. Without a namespace of its own it returns before any
    // interface or route is touched, leaving peer null and ready false.
    static void SetUpTestSuite()
    {
        if (!testnet::isolated()) return;
        peer = std::make_unique<testnet::Peer>();
        // The pair has to exist before the other addresses and the default route can name its
        // ends. The chain stops at the first failure and leaves ready false, which SetUp reports
        // for each test.
        ready = peer->ok() && testnet::vethPair("stw0", "stw0p", *peer, "10.9.20.77/24", "10.9.20.1/24") &&
                peer->sh("ip addr add 10.9.20.2/24 dev stw0p") == 0 &&
                peer->sh("ip addr add 10.9.20.3/24 dev stw0p") == 0 &&
                testnet::sh("ip route add default via 10.9.20.1 dev stw0") == 0;
    }
    // Also runs when the suite was skipped; resetting a null pointer does nothing.
    static void TearDownTestSuite() { peer.reset(); }

    void SetUp() override
    {
        // This has to come before the check of ready, which is false here too: in the other order
        // a run without the needed rights would fail instead of being skipped.
        if (!testnet::isolated())
            GTEST_SKIP() << "needs its own network namespace (run as root): "
                         << ostrel_test::IsolatedNetEnvironment::why();
        ASSERT_TRUE(ready) << "the veth fixture could not be made";
        const QString resolver = dir.filePath(QStringLiteral("resolv.conf"));
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the settings name it.
        std::ofstream(resolver.toStdString()) << "nameserver 10.9.20.53\n";
        settings = std::make_unique<SettingsFile>("free_ip_adapter = stw0\nfree_ip_resolv_conf = " +
                                                  resolver.toUtf8() + "\n");
    }

    // Puts a device in the given table and lets it accept network settings. A scripted device
    // refuses by default, and a refusal would add error lines to the log that the tests count.
    ostrel_test::ScriptedHandle device(DevListIndex index, const char *sn, const char *ip)
    {
        DeviceTraits traits{QString::fromLatin1(sn)};
        traits.ip = QString::fromLatin1(ip);
        auto made = harness.add(index, traits);
        made.device->setDefault(Slot::LanSetNetwork, Success);
        return made;
    }

    // Static, because googletest builds a new fixture object for each test while the veth pair and
    // the peer serve the whole suite.
    static std::unique_ptr<testnet::Peer> peer;
    static bool ready;
    // Members are destroyed in reverse order: the harness goes first, while the log capture, the
    // settings and the resolver file in this directory still exist.
    QTemporaryDir dir;
    std::unique_ptr<SettingsFile> settings;
    ScopedLogCapture log{{QStringLiteral("main")}};
    ostrel_test::SetupWorkerHarness harness;
};
std::unique_ptr<testnet::Peer> SetupWorkerNet::peer;
bool SetupWorkerNet::ready = false;

// The order of the commands decides the addresses. The peer answers on .1 to .3, so the first
// taker, SN-ADDED, gets .4 and SN-SILENT gets .5. SN-ANSWERS sits on .2, which answers the echo,
// so it keeps its address and uses none up.
TEST_F(SetupWorkerNet, FreeAddressesGoToSilentAndAddedDevicesOnly)
{
    auto added = device(DEV_LIST_ADDED, "SN-ADDED", "192.168.1.20");
    auto silent = device(DEV_LIST_SEARCHED, "SN-SILENT", "10.9.20.50");
    auto answering = device(DEV_LIST_SEARCHED, "SN-ANSWERS", "10.9.20.2");
    harness.send(CMD_SCAN_FREE_IP);
    harness.send(CMD_ONE_CLICK_SETUP_IP, QStringLiteral("SN-ADDED"));
    harness.send(CMD_NETWORK_ADAPTION, QStringLiteral("SN-SILENT"));
    harness.send(CMD_NETWORK_ADAPTION, QStringLiteral("SN-ANSWERS"));
    ASSERT_TRUE(harness.drain());

    EXPECT_TRUE(networkCalls(*answering.device).empty());  // reachable where it is
    struct Expected {
        const ostrel_test::ScriptedHandle *cam;
        const char *ip;
    };
    for (const Expected &e : {Expected{&added, "10.9.20.4"}, Expected{&silent, "10.9.20.5"}}) {
        const auto calls = networkCalls(*e.cam->device);
        ASSERT_EQ(calls.size(), 1u) << e.ip;
        const WyvNetPara &sent = calls[0].net;
        EXPECT_EQ(sent.ip, host(e.ip));
        // None of these values is in the command: the mask matches stw0's /24, the gateway is that
        // of the default route, and the name server is the one written to the resolver file in
        // SetUp.
        EXPECT_EQ(sent.submask, host("255.255.255.0"));
        EXPECT_EQ(sent.gateway, host("10.9.20.1"));
        EXPECT_EQ(sent.dns, host("10.9.20.53"));
        EXPECT_EQ(sent.dhcp, 0);
        EXPECT_EQ(sent.lockDefault, 0);
        EXPECT_EQ(sent.reserved, 0);
        EXPECT_EQ(calls[0].requester, harness.worker().id.toStdString());
    }

    // What is left of the scan: the silent host addresses not yet handed out.
    const std::set<quint32> taken = {host("10.9.20.0"), host("10.9.20.1"), host("10.9.20.2"), host("10.9.20.3"),
                                     host("10.9.20.4"), host("10.9.20.5"), host("10.9.20.77"), host("10.9.20.255")};
    size_t left = 0;
    FreeIpAddress out;
    // The bound ends the loop even if the pool never runs dry; left would then be 257 and fail the
    // count below.
    while (FreeIpPool::Instance()->takeFreeIp(out) && left <= 256) {
        ++left;
        EXPECT_EQ(taken.count(out.ip), 0u) << out.ip;
        EXPECT_EQ(out.ip >> 8, host("10.9.20.0") >> 8);
    }
    // 256 addresses in the /24 less the 8 in taken leave 248. A smaller count means the scan
    // missed silent hosts, or an address was used up without being sent.
    EXPECT_EQ(left, 256u - taken.size());
    for (const char *failure : {"get free ip fail", "lan set net err", "(istuwk) ping "}) {
        EXPECT_EQ(log->count(QString::fromLatin1(failure)), 0) << failure;
    }
}

TEST_F(SetupWorkerNet, AnEmptyPoolSendsNothing)
{
    auto added = device(DEV_LIST_ADDED, "SN-EMPTY", "192.168.1.20");
    auto silent = device(DEV_LIST_SEARCHED, "SN-EMPTY-FOUND", "10.9.20.60");
    harness.send(CMD_SCAN_FREE_IP);
    // The scan must be over before the pool is emptied, or it could put addresses back after the
    // loop.
    ASSERT_TRUE(harness.drain());
    FreeIpAddress out;
    for (int n = 0; FreeIpPool::Instance()->takeFreeIp(out) && n <= 256; ++n) {
    }
    harness.send(CMD_ONE_CLICK_SETUP_IP, QStringLiteral("SN-EMPTY"));
    harness.send(CMD_NETWORK_ADAPTION, QStringLiteral("SN-EMPTY-FOUND"));
    ASSERT_TRUE(harness.drain());
    EXPECT_TRUE(networkCalls(*added.device).empty());
    EXPECT_TRUE(networkCalls(*silent.device).empty());
    EXPECT_EQ(log->count(QStringLiteral("(istuwk) get free ip fail")), 2);
}

// The scan has filled the pool, so a free address is there to give. An echo that cannot be sent
// must count as a failure and not as silence, or the device would be given a new address.
TEST_F(SetupWorkerNet, AnAddressThatCannotBePingedFailsTheAdaption)
{
    auto noAddress = device(DEV_LIST_SEARCHED, "SN-NOADDR", "");
    harness.send(CMD_SCAN_FREE_IP);
    harness.send(CMD_NETWORK_ADAPTION, QStringLiteral("SN-NOADDR"));
    ASSERT_TRUE(harness.drain());
    EXPECT_TRUE(networkCalls(*noAddress.device).empty());
    // The two spaces are right: the empty address stands between them.
    EXPECT_EQ(log->count(QStringLiteral("(istuwk) ping  fail")), 1);
}

// A process without CAP_NET_RAW outside the group range has no echo socket.
TEST_F(SetupWorkerNet, WithoutAnyEchoSocketTheAdaptionFails)
{
    // A range whose low end is above its high end contains no group, which closes ICMP datagram
    // sockets to everyone; raw sockets go with the dropped capability. It is set before the child
    // starts because the child shares this namespace.
    ASSERT_EQ(testnet::sh("sysctl -w net.ipv4.ping_group_range='1 0'"), 0);
    if (!ostrel_test::canDropNetRaw()) GTEST_SKIP() << "setpriv cannot drop CAP_NET_RAW here";
    const ostrel_test::ChildRun child = ostrel_test::runWithoutNetRaw(kNoEchoChild, "NoEchoChild.DISABLED_*");
    // The exit code is not enough, as a child that skipped its test or matched none would also end
    // with 0. This line shows that the body ran to its end.
    EXPECT_NE(child.output.find("no echo: sent 0, line 1"), std::string::npos) << child.output;
    EXPECT_EQ(child.exitCode, 0) << child.output;
}

// Runs only as the child above, in the parent's namespace.
TEST(NoEchoChild, DISABLED_AdaptionFails)
{
    // The DISABLED_ prefix keeps the test out of ordinary runs; this check covers a run that asks
    // for disabled tests without being the child.
    if (!std::getenv(kNoEchoChild)) GTEST_SKIP() << "runs as a child of WithoutAnyEchoSocketTheAdaptionFails";
    ScopedLogCapture log{{QStringLiteral("main")}};
    ostrel_test::SetupWorkerHarness harness;
    DeviceTraits traits{QStringLiteral("SN-NOECHO")};
    // The peer holds this address and would answer, so a failed ping here comes from the lack of a
    // socket and not from a silent host.
    traits.ip = QStringLiteral("10.9.20.2");
    auto cam = harness.add(DEV_LIST_SEARCHED, traits);
    cam.device->setDefault(Slot::LanSetNetwork, Success);
    harness.send(CMD_NETWORK_ADAPTION, QStringLiteral("SN-NOECHO"));
    ASSERT_TRUE(harness.drain());
    const size_t sent = networkCalls(*cam.device).size();
    const int lines = log->count(QStringLiteral("(istuwk) ping 10.9.20.2 fail"));
    EXPECT_EQ(sent, 0u);
    EXPECT_EQ(lines, 1);
    // The parent searches for this exact text. The checks above do not end the test, so it is
    // printed with the real numbers even when they fail.
    std::printf("no echo: sent %zu, line %d\n", sent, lines);
}

}  // namespace
