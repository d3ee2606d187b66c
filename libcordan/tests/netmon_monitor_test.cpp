// ctest-labels: tsan
// The network adapter monitor in a namespace of its own: what it lists of a
// veth with two addresses and a gateway, a veth without address, loopback
// and a link that is down; one callback (false, on the watcher thread) per
// change; checkNow on the caller's thread; the failing listing; and no
// callback once the monitor is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <tarvlog/captureappender.h>

#include "core_netmon/networkmonitor.h"
#include "netmon_net.h"
#include "testsupport/wait.h"

namespace {

[[maybe_unused]] auto* const kNamespace = ::testing::AddGlobalTestEnvironment(new netmon_test::NamespaceEnvironment);

// What the change callback saw: its calls with their argument and thread.
struct Calls {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<bool, std::thread::id>> seen;

    void add(bool immediately) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            seen.emplace_back(immediately, std::this_thread::get_id());
        }
        changed.notify_all();
    }
    bool waitFor(size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return seen.size() >= count; });
    }
    std::vector<std::pair<bool, std::thread::id>> all() {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }
};

Calls& calls() {
    static Calls c;
    return c;
}

void onChange(bool immediately) { calls().add(immediately); }

const NetAdapter* byName(const std::vector<NetAdapter>& list, const std::string& name) {
    for (const NetAdapter& a : list)
        if (a.name == name) return &a;
    return nullptr;
}

// Whether the platform layer lists the link as up and running (its carrier
// follows the peer's end shortly), without a monitor of its own.
bool carrying(const std::string& name) {
    return ostrel::testsupport::waitUntil(
        [&] {
            netadapter_s list[64];
            const int n = netadapters_list(list, 64);
            for (int k = 0; k < n; ++k)
                if (name == list[k].name && list[k].up && list[k].running) return true;
            return false;
        },
        4000, 20);
}

int failingList(netadapter_s*, int) {
    errno = EPERM;
    return -1;
}

class NetworkMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        NETMON_NEED_NAMESPACE();
        peer_ = std::make_unique<testnet::Peer>();
        ASSERT_TRUE(peer_->ok());
    }
    void TearDown() override {
        testnet::sh("ip link del nmv0");
        testnet::sh("ip link del nmd0");
        testnet::sh("ip link del nmx0");
        peer_.reset();
    }
    std::unique_ptr<testnet::Peer> peer_;
};

}  // namespace

TEST_F(NetworkMonitorTest, ListsTheAdaptersThatCarryAConnection) {
    ASSERT_TRUE(testnet::vethPair("nmv0", "nmv0p", *peer_, "10.61.0.1/24", "10.61.0.2/24"));
    NETMON_SH("ip addr add 192.168.61.7/20 dev nmv0");
    NETMON_SH("ip link set nmv0 address 02:61:00:00:00:01");
    NETMON_SH("ip route add default via 10.61.0.2 dev nmv0");
    ASSERT_TRUE(testnet::vethPair("nmd0", "nmd0p", *peer_, "", ""));
    NETMON_SH("ip link add nmx0 type veth peer name nmx1");  // both ends stay down

    ASSERT_TRUE(carrying("nmv0") && carrying("nmd0"));
    NetworkMonitor monitor(nullptr);
    std::vector<NetAdapter> list;
    ASSERT_EQ(monitor.getNetworkConnections(list), 0);
    const NetAdapter* v = byName(list, "nmv0");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type, 0);
    EXPECT_EQ(v->description, "nmv0");  // a virtual link has no driver device
    ASSERT_EQ(v->macLen, 6u);
    const uint8_t mac[6] = {0x02, 0x61, 0, 0, 0, 0x01};
    EXPECT_EQ(std::memcmp(v->mac, mac, 6), 0);
    ASSERT_EQ(v->ipList.size(), 2u);
    EXPECT_EQ(v->ipList[0], std::make_pair(std::string("10.61.0.1"), std::string("255.255.255.0")));
    EXPECT_EQ(v->ipList[1], std::make_pair(std::string("192.168.61.7"), std::string("255.255.240.0")));
    ASSERT_EQ(v->gatewayList.size(), 1u);
    EXPECT_EQ(v->gatewayList[0].first, "10.61.0.2");

    const NetAdapter* d = byName(list, "nmd0");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->ipList.size(), 1u);
    EXPECT_EQ(d->ipList[0], std::make_pair(std::string("0.0.0.0"), std::string("0.0.0.0")));
    EXPECT_TRUE(d->gatewayList.empty());

    EXPECT_EQ(byName(list, "lo"), nullptr);
    EXPECT_EQ(byName(list, "nmx0"), nullptr);
    EXPECT_EQ(byName(list, "nmx1"), nullptr);
}

TEST_F(NetworkMonitorTest, OneCallbackPerChangeAndCheckNowHere) {
    ASSERT_TRUE(testnet::vethPair("nmd0", "nmd0p", *peer_, "", ""));
    ASSERT_TRUE(carrying("nmd0"));
    ScopedLogCapture capture({QStringLiteral("cordan")});
    auto monitor = std::make_unique<NetworkMonitor>(&onChange);
    const size_t before = calls().all().size();

    monitor->checkNow();
    ASSERT_EQ(calls().all().size(), before + 1);
    EXPECT_TRUE(calls().all().back().first);
    EXPECT_EQ(calls().all().back().second, std::this_thread::get_id());

    // Each change is followed by its callback before the next change is
    // made; the last one checks that none came twice.
    const char* changes[] = {"ip addr add 10.62.0.1/24 dev nmd0", "ip addr del 10.62.0.1/24 dev nmd0",
                             "ip link set nmd0 down", "ip link add nmx0 type veth peer name nmx1"};
    size_t expected = before + 1;
    for (const char* change : changes) {
        ASSERT_EQ(calls().all().size(), expected) << "a callback came twice before: " << change;
        NETMON_SH(change);
        ASSERT_TRUE(calls().waitFor(++expected)) << change;
        EXPECT_FALSE(calls().all().back().first) << change;
        EXPECT_NE(calls().all().back().second, std::this_thread::get_id()) << change;
    }

    // One line per burst: connected while an adapter carries a connection.
    const int connected = capture->count(QStringLiteral("(nwmnt) connectivity: 0x1"), Logger::Info);
    const int disconnected = capture->count(QStringLiteral("(nwmnt) connectivity: 0x0"), Logger::Info);
    EXPECT_EQ(connected, 2);
    EXPECT_EQ(disconnected, 2);

    // Gone: the watcher was joined, nothing follows a change.
    monitor.reset();
    const size_t after = calls().all().size();
    NETMON_SH("ip link set nmx1 up && ip link set nmx0 up");
    ASSERT_TRUE(carrying("nmx0"));  // the change has landed
    EXPECT_EQ(calls().all().size(), after);
}

TEST_F(NetworkMonitorTest, AFailingListingIsMinusOneWithItsLine) {
    ScopedLogCapture capture({QStringLiteral("cordan")});
    NetworkMonitor monitor(nullptr, &failingList);
    std::vector<NetAdapter> list(3);
    EXPECT_EQ(monitor.getNetworkConnections(list), -1);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(capture->count(QStringLiteral("(nwmnt) get network connections err %1").arg(EPERM), Logger::Error), 1);
    // Without a callback nothing is called.
    monitor.checkNow();
    monitor.onConnectivityChanged("x", 1);
}
