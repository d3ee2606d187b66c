// The free address finder on a link of its own: veth pairs into peer
// namespaces that hold some of the subnet's addresses.
// ctest-labels: tsan

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "support/settingsfile.h"
#include "support/isolatednet.h"
#include "support/capturedlog.h"
#include "testnet.h"
#include "utils/arpscan.h"
#include "utils/freeippool.h"

namespace {

// Set in the child run that has no right to any echo socket.
constexpr const char *kNoEchoChild = "FREEIP_NO_ECHO_CHILD";

// The variable exists so that the call runs during static initialisation, before the tests start.
// GoogleTest owns the environment object and deletes it.
const auto *const g_env =
    ::testing::AddGlobalTestEnvironment(new ostrel_test::IsolatedNetEnvironment(kNoEchoChild));

#define NEED_NAMESPACE()                                                  \
    if (!testnet::isolated())                                             \
    GTEST_SKIP() << "needs its own network namespace (run as root): " \
                 << ostrel_test::IsolatedNetEnvironment::why()

quint32 host(const char *text) { return ntohl(inet_addr(text)); }

// fip0 10.9.8.77/24 with the default route; its peer holds .1, .2, .3 and
// .100. fip1 10.9.9.77/24; its peer holds 10.9.9.5 and ignores echo.
class FreeIpNet : public ::testing::Test
{
protected:
    // Builds one network for the whole suite, so a test that changes a link or route has to put it
    // back.
    static void SetUpTestSuite()
    {
        // Outside a private namespace nothing is created, which keeps the ip commands away from
        // the machine's real network.
        if (!testnet::isolated()) return;
        near = std::make_unique<testnet::Peer>();
        far = std::make_unique<testnet::Peer>();
        ready = near->ok() && far->ok() && testnet::vethPair("fip0", "fip0p", *near, "10.9.8.77/24", "10.9.8.1/24") &&
                near->sh("ip addr add 10.9.8.2/24 dev fip0p") == 0 &&
                near->sh("ip addr add 10.9.8.3/24 dev fip0p") == 0 &&
                near->sh("ip addr add 10.9.8.100/24 dev fip0p") == 0 &&
                testnet::sh("ip route add default via 10.9.8.1 dev fip0") == 0 &&
                testnet::vethPair("fip1", "fip1p", *far, "10.9.9.77/24", "10.9.9.5/24") &&
                far->sh("sysctl -w net.ipv4.icmp_echo_ignore_all=1") == 0;
    }
    static void TearDownTestSuite()
    {
        near.reset();
        far.reset();
    }
    void SetUp() override
    {
        // Checked before ready, which is also false without a namespace and would turn the skip
        // into a failure.
        if (!testnet::isolated())
            GTEST_SKIP() << "needs its own network namespace (run as root): "
                         << ostrel_test::IsolatedNetEnvironment::why();
        ASSERT_TRUE(ready) << "the veth fixture could not be made";
    }

    // Settings naming the adapter and a resolver file with these lines.
    std::unique_ptr<SettingsFile> use(const char *adapter, const char *resolver)
    {
        const QString path = dir.filePath(QStringLiteral("resolv.conf"));
        // The unnamed stream closes at the end of this statement, so the resolver lines are on
        // disk before the settings point to them. A second call in one test replaces the lines.
        std::ofstream(path.toStdString()) << resolver;
        return std::make_unique<SettingsFile>(QByteArray("free_ip_adapter = ") + adapter +
                                              "\nfree_ip_resolv_conf = " + path.toUtf8() + "\n");
    }

    static std::unique_ptr<testnet::Peer> near;
    static std::unique_ptr<testnet::Peer> far;
    static bool ready;
    QTemporaryDir dir;
};
std::unique_ptr<testnet::Peer> FreeIpNet::near;
std::unique_ptr<testnet::Peer> FreeIpNet::far;
bool FreeIpNet::ready = false;

TEST_F(FreeIpNet, HandsOutTheUnusedAddressesInOrderUntilTheNextRefresh)
{
    auto settings = use("fip0", "nameserver 10.9.8.53\n");
    FreeIpPool *pool = FreeIpPool::Instance();
    pool->refresh();
    EXPECT_EQ(pool->network(), QStringLiteral("10.9.8.77/24"));

    // Network and broadcast address, the PC's own .77 and the peer's four: 7 of 256, which leaves
    // 249 to hand out.
    const std::set<quint32> used = {host("10.9.8.0"), host("10.9.8.1"), host("10.9.8.2"), host("10.9.8.3"),
                                    host("10.9.8.77"), host("10.9.8.100"), host("10.9.8.255")};
    std::vector<quint32> taken;
    FreeIpAddress out;
    while (pool->takeFreeIp(out)) {
        taken.push_back(out.ip);
        EXPECT_EQ(out.mask, host("255.255.255.0"));
        EXPECT_EQ(out.gateway, host("10.9.8.1"));
        EXPECT_EQ(out.dns, host("10.9.8.53"));
        // Ends the loop if the pool never runs dry.
        ASSERT_LE(taken.size(), 256u);
    }
    ASSERT_EQ(taken.size(), 256u - used.size());
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(taken[i], host("10.9.8.4") + i);
    for (quint32 a : taken) {
        EXPECT_EQ(used.count(a), 0u) << a;
        // Shifting out the last byte leaves the /24 part, so a match means the address belongs to
        // this subnet.
        EXPECT_EQ(a >> 8, host("10.9.8.0") >> 8);
    }
    EXPECT_TRUE(std::is_sorted(taken.begin(), taken.end()));

    // Exhausted: nothing more, and the record is left as it was.
    out = FreeIpAddress{1, 2, 3, 4};
    EXPECT_FALSE(pool->takeFreeIp(out));
    EXPECT_EQ(out.ip, 1u);
    EXPECT_EQ(out.dns, 4u);
    // A refresh starts over at the lowest free address, even after the pool was used up.
    pool->refresh();
    ASSERT_TRUE(pool->takeFreeIp(out));
    EXPECT_EQ(out.ip, host("10.9.8.4"));
}

TEST_F(FreeIpNet, TheGatewayServesAsDnsWithoutAnOutsideNameServer)
{
    // Both resolver files name a loopback address, which reaches just the machine itself, so the
    // gateway's .1 is expected in its place.
    for (const char *resolver : {"nameserver 127.0.0.53\noptions edns0 trust-ad\n", "nameserver ::1\n"}) {
        auto settings = use("fip0", resolver);
        FreeIpPool::Instance()->refresh();
        FreeIpAddress out;
        ASSERT_TRUE(FreeIpPool::Instance()->takeFreeIp(out));
        EXPECT_EQ(out.dns, host("10.9.8.1")) << resolver;
    }
}

TEST_F(FreeIpNet, ARefreshWithoutAUsableAdapterKeepsThePool)
{
    auto settings = use("fip0", "");
    FreeIpPool *pool = FreeIpPool::Instance();
    pool->refresh();
    FreeIpAddress out;
    ASSERT_TRUE(pool->takeFreeIp(out));
    ASSERT_EQ(out.ip, host("10.9.8.4"));

    // The next address tells the outcomes apart: a rebuilt pool would give .4 again and an emptied
    // one nothing, while a kept pool goes on with .5, .6 and .7 over the three calls.
    quint32 next = host("10.9.8.5");
    auto refreshKeeps = [&](const char *why) {
        pool->refresh();
        EXPECT_EQ(pool->network(), QStringLiteral("10.9.8.77/24")) << why;
        // A fatal assertion in a lambda leaves the lambda, not the test, so the later cases still
        // run.
        ASSERT_TRUE(pool->takeFreeIp(out)) << why;
        EXPECT_EQ(out.ip, next++) << why;
    };
    settings = use("nosuch0", "");
    refreshKeeps("the named adapter is absent");
    settings = use("", "");
    refreshKeeps("only veths, none named");  // the namespace has no network card
    settings = use("fip0", "");
    ASSERT_EQ(testnet::sh("ip link set fip0 down"), 0);
    refreshKeeps("the link is down");
    // Taking the link down also makes the kernel drop the default route through it. Link and route
    // are both restored for the tests that share this network.
    ASSERT_EQ(testnet::sh("ip link set fip0 up"), 0);
    ASSERT_EQ(testnet::sh("ip route replace default via 10.9.8.1 dev fip0"), 0);
}

TEST_F(FreeIpNet, TheAdaptersPrefixBoundsTheScan)
{
    // The peer end gets no address, so the PC's own .70 is the one address in use. A /26 around it
    // spans .64 to .127, with hosts .65 to .126.
    ASSERT_TRUE(testnet::vethPair("fip2", "fip2p", *near, "10.9.10.70/26", ""));
    auto settings = use("fip2", "");
    FreeIpPool *pool = FreeIpPool::Instance();
    pool->refresh();
    EXPECT_EQ(pool->network(), QStringLiteral("10.9.10.70/26"));
    std::vector<quint32> taken;
    FreeIpAddress out;
    while (pool->takeFreeIp(out) && taken.size() <= 64) {
        taken.push_back(out.ip);
        EXPECT_EQ(out.mask, host("255.255.255.192"));
    }
    ASSERT_EQ(taken.size(), 61u);  // 62 hosts less the PC's own
    EXPECT_EQ(taken.front(), host("10.9.10.65"));
    EXPECT_EQ(taken.back(), host("10.9.10.126"));
    EXPECT_EQ(std::count(taken.begin(), taken.end(), host("10.9.10.70")), 0);
    // Deleting one end of a veth pair removes the other as well.
    testnet::sh("ip link del fip2");
}

TEST_F(FreeIpNet, NetworkTextsThroughTheScan)
{
    // 10.0.0.0/24 is on no link: every probe is free.
    struct Case {
        const char *network;
        bool ok;
        const char *first;
        int count;
        // Text that must be logged exactly once; null leaves the log unchecked.
        const char *line;
    };
    // The /16 is narrowed to the /24 around its address, hence 254 hosts. In the /30 the block is
    // .4 to .7, so .5 and .6 remain. A /31 or /32 has no host between its first and last address
    // and is refused.
    const Case cases[] = {
        {"10.0.0.5/16", true, "10.0.0.1", 254, "10.0.0.5/16 fixed to 10.0.0.5/24!!!"},
        {"10.0.0.5/24", true, "10.0.0.1", 254, nullptr},
        {"10.0.0.5/30", true, "10.0.0.5", 2, nullptr},
        {"10.0.0.5/31", false, nullptr, 0, nullptr},
        {"10.0.0.5/32", false, nullptr, 0, nullptr},
        {"", false, nullptr, 0, "network is empty"},
        {"a/b", false, nullptr, 0, "bad network prefix"},
        {"300.1.1.1/24", false, nullptr, 0, "error : 300.1.1.1"},
    };
    for (const Case &c : cases) {
        capturedLog()->clear();
        // A text that is refused leaves what out held.
        QList<unsigned long> out;
        // The 42 is a marker that a refused text must neither remove nor add to.
        if (c.line && !c.ok) out.append(42);
        const int kept = out.size();
        const quint64 before = ArpScan::Instance()->scanCount();
        EXPECT_EQ(ArpScan::Instance()->getNotUsedIP(QString::fromLatin1(c.network), out, 150), c.ok) << c.network;
        if (c.line) {
            EXPECT_EQ(capturedLog()->count(QString::fromLatin1(c.line)), 1) << c.network;
        }
        ASSERT_EQ(out.size(), kept + c.count) << c.network;
        if (kept) {
            EXPECT_EQ(out.front(), 42ul);
        }
        // The scan lists addresses in network byte order, unlike takeFreeIp, so each is converted
        // before it is compared with a counted-up host value.
        for (int i = 0; i < c.count; ++i) EXPECT_EQ(ntohl(out[i]), host(c.first) + i) << c.network;
        if (c.ok) {
            EXPECT_EQ(ArpScan::Instance()->scanCount(), before + 1) << c.network;
        }
    }
}

TEST_F(FreeIpNet, OverlappingScansEachGetTheirOwnResult)
{
    QList<unsigned long> a, b;
    bool okA = false, okB = false;
    std::thread first([&] { okA = ArpScan::Instance()->getNotUsedIP(QStringLiteral("10.9.8.77/24"), a, 300); });
    std::thread second([&] { okB = ArpScan::Instance()->getNotUsedIP(QStringLiteral("10.9.9.77/24"), b, 300); });
    // Both threads write to locals of this test, so the results may be read only after both joins.
    first.join();
    second.join();
    ASSERT_TRUE(okA && okB);
    // From 254 hosts the first subnet loses .77 and the peer's four, giving 249; the second loses
    // .77 and .5, giving 252.
    EXPECT_EQ(a.size(), 249);
    EXPECT_EQ(b.size(), 252);
    for (unsigned long x : a) EXPECT_EQ(ntohl(x) >> 8, host("10.9.8.0") >> 8);
    for (unsigned long x : b) EXPECT_EQ(ntohl(x) >> 8, host("10.9.9.0") >> 8);
    // This peer ignores echo and is still found in use, so the scan does not depend on a ping
    // reply.
    EXPECT_FALSE(b.contains(inet_addr("10.9.9.5")));
    EXPECT_FALSE(a.contains(inet_addr("10.9.8.100")));
}

// Both echo sockets: the datagram socket where the group range allows it,
// the raw socket (root's CAP_NET_RAW) where it does not.
TEST_F(FreeIpNet, PingOverEitherSocket)
{
    // The first range admits every group. The second has its lower end above its upper end, so it
    // admits none, not even root's.
    for (const char *range : {"0 2147483647", "1 0"}) {
        ASSERT_EQ(testnet::sh(std::string("sysctl -w net.ipv4.ping_group_range='") + range + "'"), 0);
        struct Case {
            const char *ip;
            int used;
        };
        for (const Case &c : {Case{"10.9.8.2", 1}, Case{"10.9.8.50", 0}, Case{"10.9.9.5", 0}}) {
            int used = -1;
            const auto start = std::chrono::steady_clock::now();
            EXPECT_TRUE(FreeIpPool::Instance()->ping(QString::fromLatin1(c.ip), &used, 150)) << c.ip << range;
            // The call lasts the full wait even when the reply comes early, as it does from
            // 10.9.8.2.
            EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150)) << c.ip << range;
            EXPECT_EQ(used, c.used) << c.ip << " range " << range;
        }
        int used = -1;
        EXPECT_FALSE(FreeIpPool::Instance()->ping(QString(), &used, 150));
        // Three parts must be refused here, although inet_addr would read them as 10.9.0.8.
        EXPECT_FALSE(FreeIpPool::Instance()->ping(QStringLiteral("10.9.8"), &used, 150));
    }
}

// A process without CAP_NET_RAW outside the group range has no echo socket.
TEST_F(FreeIpNet, PingWithoutAnyEchoSocketFails)
{
    // The empty range takes away the datagram socket; dropping CAP_NET_RAW in the child takes away
    // the raw one.
    ASSERT_EQ(testnet::sh("sysctl -w net.ipv4.ping_group_range='1 0'"), 0);
    if (!ostrel_test::canDropNetRaw()) GTEST_SKIP() << "setpriv cannot drop CAP_NET_RAW here";
    const ostrel_test::ChildRun child = ostrel_test::runWithoutNetRaw(kNoEchoChild, "NoEchoChild.DISABLED_*");
    // The printed line proves that the child's test body ran; an exit code of 0 would also come
    // from a child that skipped it.
    EXPECT_NE(child.output.find("no echo: ping false, line 1"), std::string::npos) << child.output;
    EXPECT_EQ(child.exitCode, 0) << child.output;
}

// Runs only as the child above.
TEST(NoEchoChild, DISABLED_PingFails)
{
    // The variable keeps a run with disabled tests switched on from pinging in a process that
    // still has its sockets.
    if (!std::getenv(kNoEchoChild)) GTEST_SKIP() << "runs as a child of PingWithoutAnyEchoSocketFails";
    capturedLog()->clear();
    int used = -1;
    const bool ok = FreeIpPool::Instance()->ping(QStringLiteral("10.9.8.2"), &used, 150);
    const int lines = capturedLog()->count(QStringLiteral("Failed create socket"));
    EXPECT_FALSE(ok);
    EXPECT_EQ(lines, 1);
    // The parent searches for this wording with false and 1, so both places must change together.
    std::printf("no echo: ping %s, line %d\n", ok ? "true" : "false", lines);
}

}  // namespace
