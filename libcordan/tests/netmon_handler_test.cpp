// The search control in a network namespace of its own, with the fake
// Drevik device's search side and the fake ONVIF camera's discovery side at
// the far ends of veth pairs in a peer namespace: what the first check
// starts at once, what waits for the 2000 ms tick or for an address, address
// changes, vanished adapters and a failed listing (through the listing the
// handler's monitor is made with), the real ONVIF discovery's probes, the
// NIC information callback, a raw start without CAP_NET_RAW (a run of this
// program of its own) and stop racing changes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <arpa/inet.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <tarvlog/captureappender.h>

#include "core_netmon/networkmonitorhandler.h"
#include "fake_onvif_discovery.h"
#include "fake_sadp_device.h"
#include "netmon_net.h"
#include "onvif/onvifmanager.h"
#include "testsupport/wait.h"

using fake_drevik::SadpReceived;
using fake_drevik::SadpTransport;

namespace {

constexpr int kAll = NetworkMonitorHandler::kUdpSearch | NetworkMonitorHandler::kRawSearch |
                     NetworkMonitorHandler::kOnvifSearch;
constexpr int kSadp = NetworkMonitorHandler::kUdpSearch | NetworkMonitorHandler::kRawSearch;
const char* const kWithoutNetRaw = "NETMON_TEST_WITHOUT_NET_RAW";

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "netmon_handler_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

CaptureAppender& logs() {
    static ScopedLogCapture* capture = new ScopedLogCapture({QStringLiteral("cordan")});
    return capture->capture();
}

int logCount(const QString& needle) { return logs().count(needle); }

using ostrel::testsupport::waitUntil;

// The listing the handler's monitor is made with: the real one, less the
// hidden adapters, or a failure.
std::mutex seamMutex;
std::set<std::string> hidden;
bool listingFails = false;

int seamListing(netadapter_s* out, int max) {
    std::lock_guard<std::mutex> lock(seamMutex);
    if (listingFails) {
        errno = EIO;
        return -1;
    }
    const int n = netadapters_list(out, max);
    int kept = 0;
    for (int i = 0; i < n; ++i)
        if (!hidden.count(out[i].name)) out[kept++] = out[i];
    return kept;
}

void hide(const std::string& name, bool on) {
    std::lock_guard<std::mutex> lock(seamMutex);
    if (on)
        hidden.insert(name);
    else
        hidden.erase(name);
}

void failListing(bool on) {
    std::lock_guard<std::mutex> lock(seamMutex);
    listingFails = on;
}

NetAdapterState stateOf(const std::string& name) {
    for (const NetAdapterState& s : NetworkMonitorHandler::Instance()->adapterStates())
        if (s.adapter.name == name) return s;
    return NetAdapterState{};
}

bool running(const std::string& name) {
    netadapter_s list[64];
    const int n = netadapters_list(list, 64);
    for (int i = 0; i < n; ++i)
        if (name == list[i].name) return list[i].up && list[i].running;
    return false;
}

// Runs `fn` on the handler's thread, after what was queued there before.
void onHandlerThread(const std::function<void()>& fn) {
    QMetaObject::invokeMethod(NetworkMonitorHandler::Instance(), fn, Qt::BlockingQueuedConnection);
}

void onvifPass() { QMetaObject::invokeMethod(OnvifManager::Instance(), "doSearch", Qt::QueuedConnection); }

testnet::Peer& peer() {
    static testnet::Peer* p = new testnet::Peer;
    return *p;
}

QString line(const char* what, const std::string& name) {
    return QStringLiteral("(nwmnthd) v2 %1 %2 : [%2]").arg(QLatin1String(what), QString::fromStdString(name));
}

// One veth pair: `name` here with `subnet`.1/24, `name`p in the peer
// namespace with `subnet`.2/24 and the fake search device on it, and, when
// asked, the fake ONVIF camera's discovery side.
class Link {
public:
    Link(std::string name, std::string subnet, bool onvif = false) : name_(std::move(name)), subnet_(std::move(subnet)) {
        if (!testnet::vethPair(name_, name_ + "p", peer(), subnet_ + ".1/24", subnet_ + ".2/24")) {
            problem_ = "cannot make the veth pair " + name_;
            return;
        }
        fake_drevik::SadpDeviceOptions options;
        options.iface = name_ + "p";
        device_ = std::make_unique<fake_drevik::FakeSadpDevice>(options);
        device_->setSearchAnswer(false, "");
        peer().run([&] {
            std::string why;
            if (!device_->start(&why)) problem_ = "the fake device does not start: " + why;
            if (onvif) {
                discovery_ = std::make_unique<fake_onvif::FakeOnvifDiscovery>(subnet_ + ".2");
                if (!discovery_->start(&why)) problem_ = "the fake camera cannot join the group: " + why;
            }
        });
        if (problem_.empty() && !waitUntil([&] { return running(name_); })) problem_ = name_ + " did not come up";
    }
    ~Link() {
        peer().run([&] {
            device_.reset();
            discovery_.reset();
        });
        testnet::sh("ip link del " + name_);
    }

    const std::string& problem() const { return problem_; }
    const std::string& name() const { return name_; }
    std::string local() const { return subnet_ + ".1"; }
    fake_drevik::FakeSadpDevice& device() { return *device_; }
    fake_onvif::FakeOnvifDiscovery& discovery() { return *discovery_; }

    // Probes of the search library this link's device saw over one transport.
    std::vector<SadpReceived> seen(SadpTransport transport) const {
        std::vector<SadpReceived> out;
        for (const SadpReceived& r : device_->received())
            if (r.transport == transport && r.headerDecoded && r.header.command == 0x10000000u) out.push_back(r);
        return out;
    }
    // A search, and whether it arrived over that transport.
    bool searched(SadpTransport transport) {
        device_->clearReceived();
        drevik_sadp_search();
        return device_->waitFor(
            [&](const SadpReceived& r) { return r.transport == transport && r.header.command == 0x10000000u; }, 3000);
    }
    size_t probesFrom(const std::string& local) const {
        size_t n = 0;
        for (const auto& p : discovery_->probes()) n += p.source == local && p.parsed;
        return n;
    }

private:
    std::string name_;
    std::string subnet_;
    std::string problem_;
    std::unique_ptr<fake_drevik::FakeSadpDevice> device_;
    std::unique_ptr<fake_onvif::FakeOnvifDiscovery> discovery_;
};

class HandlerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        testnet::isolate(&netmon_test::namespaceProblem());
        app();
        logs();
        NetworkMonitorHandler::Instance()->setAdapterListing(&seamListing);
    }
    void TearDown() override { NetworkMonitorHandler::Instance()->stop(); }
};

[[maybe_unused]] auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new HandlerEnvironment);

void ignoreMessage(const drevik_sadp_peer_s*, uint8_t*, uint32_t, drevik_sadp_peer_s*) {}
void ignoreLog(uint8_t, const char*) {}

class NetworkMonitorHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        NETMON_NEED_NAMESPACE();
        if (getenv(kWithoutNetRaw)) GTEST_SKIP() << "this run checks the raw start without CAP_NET_RAW only";
    }
    void TearDown() override {
        // Links go while the handler runs, so it stops their services; then it stops.
        std::vector<std::string> names;
        for (const auto& l : links_) names.push_back(l->name());
        for (const std::string& n : extra_) {
            names.push_back(n);
            testnet::sh("ip link del " + n);
        }
        links_.clear();
        EXPECT_TRUE(waitUntil([&] {
            for (const std::string& n : names) {
                const NetAdapterState s = stateOf(n);
                if (s.present || s.bcStarted || s.snifferStarted || s.onvifStarted) return false;
            }
            return true;
        })) << "services left running";
        NetworkMonitorHandler::Instance()->stop();
        {
            std::lock_guard<std::mutex> lock(seamMutex);
            hidden.clear();
            listingFails = false;
        }
    }

    Link& link(const std::string& name, const std::string& subnet, bool onvif = false) {
        links_.push_back(std::make_unique<Link>(name, subnet, onvif));
        EXPECT_TRUE(links_.back()->problem().empty()) << links_.back()->problem();
        return *links_.back();
    }
    void start(int flags) {
        NetworkMonitorHandler::Instance()->start(flags, &ignoreMessage, &ignoreLog);
        // Once started() has run, and then what it queued.
        onHandlerThread([] {});
        onHandlerThread([] {});
    }

    std::vector<std::unique_ptr<Link>> links_;
    std::vector<std::string> extra_;  // further links this test made, deleted after it
};

}  // namespace

TEST_F(NetworkMonitorHandlerTest, TheFirstCheckStartsEveryUsableAdapterAtOnce) {
    Link& a = link("nha0", "10.91.1");
    Link& b = link("nhb0", "10.91.2");
    ASSERT_TRUE(a.problem().empty() && b.problem().empty());
    start(kSadp);
    // Both services were started by the first check, before any tick.
    for (Link* l : {&a, &b}) {
        EXPECT_EQ(logCount(line("start sniffer", l->name())), 1) << l->name();
        EXPECT_EQ(logCount(line("start bc", l->name())), 1) << l->name();
        const NetAdapterState s = stateOf(l->name());
        EXPECT_TRUE(s.present && s.snifferStarted && s.bcStarted) << l->name();
        EXPECT_EQ(s.sadpIp, l->local());
        EXPECT_FALSE(s.onvifStarted);  // not asked for
    }
    for (Link* l : {&a, &b}) {
        ASSERT_TRUE(l->searched(SadpTransport::Udp)) << l->name();
        EXPECT_EQ(l->seen(SadpTransport::Udp).back().srcAddr, inet_addr(l->local().c_str()));
        ASSERT_TRUE(l->searched(SadpTransport::Raw)) << l->name();
    }
}

TEST_F(NetworkMonitorHandlerTest, ALaterAdapterGetsRawAtOnceAndUdpAtTheTick) {
    start(kSadp);
    Link& c = link("nhc0", "10.91.3");
    ASSERT_TRUE(c.problem().empty());
    ASSERT_TRUE(waitUntil([&] { return stateOf("nhc0").snifferStarted; }));
    // The change itself starts the raw service; UDP waits for the timer.
    EXPECT_FALSE(stateOf("nhc0").bcStarted);
    ASSERT_TRUE(c.searched(SadpTransport::Raw));
    EXPECT_TRUE(c.seen(SadpTransport::Udp).empty());
    ASSERT_TRUE(waitUntil([&] { return stateOf("nhc0").bcStarted; }, 5000));
    EXPECT_EQ(logCount(line("start bc", "nhc0")), 1);
    EXPECT_TRUE(c.searched(SadpTransport::Udp));
}

TEST_F(NetworkMonitorHandlerTest, AnAdapterWithoutAddressWaitsForOne) {
    start(kAll);
    extra_.push_back("nhd0");
    ASSERT_TRUE(testnet::vethPair("nhd0", "nhd0p", peer(), "", ""));
    ASSERT_TRUE(waitUntil([] { return stateOf("nhd0").snifferStarted; }));
    NetAdapterState s = stateOf("nhd0");
    EXPECT_FALSE(s.bcStarted);
    EXPECT_FALSE(s.onvifStarted);
    ASSERT_EQ(s.adapter.ipList.size(), 1u);
    EXPECT_EQ(s.adapter.ipList[0].first, "0.0.0.0");
    // Both timers tick, each asking whether the adapter has an address yet.
    const int asked = logCount(QStringLiteral("(nwmnthd) valid ip addr : 0.0.0.0"));
    ASSERT_TRUE(waitUntil([&] { return logCount(QStringLiteral("(nwmnthd) valid ip addr : 0.0.0.0")) >= asked + 4; },
                          9000));
    EXPECT_FALSE(stateOf("nhd0").bcStarted);

    ASSERT_EQ(testnet::sh("ip addr add 10.91.4.1/24 dev nhd0"), 0);
    ASSERT_TRUE(waitUntil([] { return stateOf("nhd0").bcStarted && stateOf("nhd0").onvifStarted; }, 6000));
    s = stateOf("nhd0");
    EXPECT_EQ(s.onvifIps, std::vector<std::string>{"10.91.4.1"});
    EXPECT_EQ(s.sadpIp, "10.91.4.1");
    EXPECT_EQ(logCount(line("start sniffer", "nhd0")), 1);
}

TEST_F(NetworkMonitorHandlerTest, AnAddressChangeRestartsOnlyTheUdpService) {
    Link& e = link("nhe0", "10.91.5", true);
    ASSERT_TRUE(e.problem().empty());
    start(kAll);
    ASSERT_TRUE(waitUntil([] { return stateOf("nhe0").onvifStarted; }));
    ASSERT_TRUE(e.searched(SadpTransport::Udp));
    const uint16_t firstPort = e.seen(SadpTransport::Udp).back().srcPort;
    const int stops = logCount(QStringLiteral("(nwmnthd) v2 stop bc"));

    ASSERT_EQ(testnet::sh("ip addr add 10.91.55.1/24 dev nhe0 && ip addr del 10.91.5.1/24 dev nhe0"), 0);
    ASSERT_TRUE(waitUntil([&] { return logCount(QStringLiteral("(nwmnthd) v2 stop bc")) > stops; }));
    // The addition and the removal are two changes: the service may start
    // once more on the old address before the removal reaches the monitor.
    ASSERT_TRUE(waitUntil([] { return stateOf("nhe0").bcStarted && stateOf("nhe0").sadpIp == "10.91.55.1"; }, 30000))
        << stateOf("nhe0").sadpIp;
    ASSERT_TRUE(waitUntil([&] {
        return e.searched(SadpTransport::Udp) && e.seen(SadpTransport::Udp).back().srcAddr == inet_addr("10.91.55.1");
    }, 30000));
    const SadpReceived probe = e.seen(SadpTransport::Udp).back();
    EXPECT_EQ(probe.srcAddr, inet_addr("10.91.55.1"));
    EXPECT_NE(probe.srcPort, firstPort);  // a new socket

    // Raw and ONVIF stay: no second raw start, the first address registered.
    EXPECT_EQ(logCount(line("start sniffer", "nhe0")), 1);
    EXPECT_TRUE(stateOf("nhe0").snifferStarted);
    EXPECT_EQ(stateOf("nhe0").onvifIps, std::vector<std::string>{"10.91.5.1"});
    // Its searcher was kept: once the address is back, a pass probes from it.
    ASSERT_EQ(testnet::sh("ip addr add 10.91.5.1/24 dev nhe0"), 0);
    e.discovery().clearProbes();
    onvifPass();
    ASSERT_TRUE(waitUntil([&] { return e.probesFrom("10.91.5.1") == 4; }));
}

TEST_F(NetworkMonitorHandlerTest, AVanishedAdapterLosesAllThreeServices) {
    Link& gone = link("nhf0", "10.91.6", true);
    Link& kept = link("nhg0", "10.91.7", true);
    ASSERT_TRUE(gone.problem().empty() && kept.problem().empty());
    start(kAll);
    ASSERT_TRUE(waitUntil([] { return stateOf("nhf0").onvifStarted && stateOf("nhg0").onvifStarted; }));
    onvifPass();
    ASSERT_TRUE(waitUntil([&] { return gone.probesFrom(gone.local()) == 4 && kept.probesFrom(kept.local()) == 4; }));

    // The adapter leaves the listing while its link stays up.
    hide("nhf0", true);
    NetworkMonitorHandler::NETWORK_CONNECTION_CHANGED_CALLBACK(false);
    EXPECT_EQ(logCount(line("stop sniffer", "nhf0")), 1);
    EXPECT_EQ(logCount(line("stop bc", "nhf0")), 1);
    const NetAdapterState s = stateOf("nhf0");
    EXPECT_FALSE(s.present || s.snifferStarted || s.bcStarted || s.onvifStarted);
    EXPECT_TRUE(s.onvifIps.empty());

    // A search leaves on the other adapter only, over both transports.
    gone.device().clearReceived();
    ASSERT_TRUE(kept.searched(SadpTransport::Udp));
    ASSERT_TRUE(kept.device().waitFor([](const SadpReceived& r) { return r.transport == SadpTransport::Raw; }, 3000));
    EXPECT_TRUE(gone.device().received().empty());
    // An ONVIF pass no longer probes from its address.
    gone.discovery().clearProbes();
    kept.discovery().clearProbes();
    onvifPass();
    ASSERT_TRUE(waitUntil([&] { return kept.probesFrom(kept.local()) == 4; }));
    EXPECT_EQ(gone.probesFrom(gone.local()), 0u);

    // Back in the listing: all three return.
    hide("nhf0", false);
    NetworkMonitorHandler::NETWORK_CONNECTION_CHANGED_CALLBACK(false);
    EXPECT_EQ(logCount(line("start sniffer", "nhf0")), 2);
    ASSERT_TRUE(waitUntil([] { return stateOf("nhf0").bcStarted && stateOf("nhf0").onvifStarted; }, 6000));
}

TEST_F(NetworkMonitorHandlerTest, AFailedListingStopsEverythingUntilTheNextListing) {
    Link& h = link("nhh0", "10.91.8");
    ASSERT_TRUE(h.problem().empty());
    start(kSadp);
    ASSERT_TRUE(stateOf("nhh0").bcStarted && stateOf("nhh0").snifferStarted);
    const int errors = logCount(QStringLiteral("(nwmnt) get network connections err "));
    failListing(true);
    NetworkMonitorHandler::NETWORK_CONNECTION_CHANGED_CALLBACK(false);
    // The monitor's own tick may list (and fail) once more in between; the
    // services still stop once.
    EXPECT_GE(logCount(QStringLiteral("(nwmnt) get network connections err ")), errors + 1);
    EXPECT_EQ(logCount(line("stop sniffer", "nhh0")), 1);
    EXPECT_EQ(logCount(line("stop bc", "nhh0")), 1);
    EXPECT_FALSE(stateOf("nhh0").present);
    EXPECT_EQ(drevik_sadp_search(), DREVIK_SADP_RET_NOTHING_SENT);  // no adapter has a service left

    failListing(false);
    NetworkMonitorHandler::NETWORK_CONNECTION_CHANGED_CALLBACK(false);
    EXPECT_TRUE(stateOf("nhh0").snifferStarted);
    ASSERT_TRUE(waitUntil([] { return stateOf("nhh0").bcStarted; }, 6000));
    EXPECT_TRUE(h.searched(SadpTransport::Udp));
}

TEST_F(NetworkMonitorHandlerTest, ARawServiceAlreadyRunningCountsAsStarted) {
    Link& r = link("nhr0", "10.91.9");
    ASSERT_TRUE(r.problem().empty());
    start(NetworkMonitorHandler::kRawSearch);
    ASSERT_TRUE(stateOf("nhr0").snifferStarted);
    hide("nhr0", true);
    NetworkMonitorHandler::NETWORK_CONNECTION_CHANGED_CALLBACK(false);
    ASSERT_FALSE(stateOf("nhr0").snifferStarted);
    // Someone else starts it; the handler's own start then gets "already".
    ASSERT_EQ(drevik_sadp_start(DREVIK_SADP_TYPE_RAW, "nhr0"), DREVIK_SADP_RET_SUCCESS);
    const int failures = logCount(QStringLiteral("(nwmnthd) v2 start sniffer ret = "));
    hide("nhr0", false);
    NetworkMonitorHandler::NETWORK_CONNECTION_CHANGED_CALLBACK(false);
    EXPECT_EQ(logCount(line("start sniffer", "nhr0")), 2);
    EXPECT_EQ(logCount(QStringLiteral("(nwmnthd) v2 start sniffer ret = ")), failures);
    EXPECT_TRUE(stateOf("nhr0").snifferStarted);
    EXPECT_TRUE(r.searched(SadpTransport::Raw));
}

TEST_F(NetworkMonitorHandlerTest, OnvifProbesLeaveFromEveryRegisteredAddress) {
    Link& o = link("nho0", "10.91.10", true);
    ASSERT_TRUE(o.problem().empty());
    ASSERT_EQ(testnet::sh("ip addr add 10.91.110.1/24 dev nho0"), 0);
    start(kAll);
    ASSERT_TRUE(waitUntil([] { return stateOf("nho0").onvifIps.size() == 2; }));
    EXPECT_EQ(stateOf("nho0").onvifIps, (std::vector<std::string>{"10.91.10.1", "10.91.110.1"}));
    onvifPass();
    ASSERT_TRUE(waitUntil([&] { return o.probesFrom("10.91.10.1") == 4 && o.probesFrom("10.91.110.1") == 4; }));
}

TEST_F(NetworkMonitorHandlerTest, TheNicInformationCallback) {
    Link& n = link("nhn0", "10.91.11");
    ASSERT_TRUE(n.problem().empty());
    ASSERT_EQ(testnet::sh("ip route add default via 10.91.11.2 dev nhn0"), 0);
    ASSERT_EQ(testnet::sh("ip link set nhn0 address 02:91:11:00:00:01"), 0);
    start(NetworkMonitorHandler::kRawSearch);
    ASSERT_TRUE(waitUntil([] { return !stateOf("nhn0").adapter.gatewayList.empty(); }));

    mirv_nic_info_s info;
    std::memset(&info, 0xAB, sizeof info);
    const mirv_nic_info_s untouched = info;
    EXPECT_EQ(NetworkMonitorHandler::MIRV_GET_NIC_INFO_FUNC("nhn1", &info), 255);
    EXPECT_EQ(NetworkMonitorHandler::MIRV_GET_NIC_INFO_FUNC(std::string(300, 'n').c_str(), &info), 255);
    EXPECT_EQ(NetworkMonitorHandler::MIRV_GET_NIC_INFO_FUNC("nhn", &info), 255);  // exact names only
    EXPECT_EQ(std::memcmp(&info, &untouched, sizeof info), 0);
    EXPECT_EQ(NetworkMonitorHandler::MIRV_GET_NIC_INFO_FUNC("nhn0", nullptr), 111);

    ASSERT_EQ(NetworkMonitorHandler::MIRV_GET_NIC_INFO_FUNC("nhn0", &info), 100);
    EXPECT_STREQ(info.ip, "10.91.11.1");
    EXPECT_STREQ(info.netmask, "255.255.255.0");
    EXPECT_STREQ(info.gateway, "10.91.11.2");
    const uint8_t mac[6] = {0x02, 0x91, 0x11, 0, 0, 0x01};
    EXPECT_EQ(std::memcmp(info.mac, mac, 6), 0);
    EXPECT_EQ(stateOf("nhn0").sadpIp, "10.91.11.1");

    // Fifteen characters at most, and a zero.
    ASSERT_EQ(testnet::sh("ip addr flush dev nhn0 && ip addr add 192.168.100.200/25 dev nhn0"), 0);
    NetworkMonitorHandler::NETWORK_CONNECTION_CHANGED_CALLBACK(false);
    std::memset(&info, 0xAB, sizeof info);
    ASSERT_EQ(NetworkMonitorHandler::MIRV_GET_NIC_INFO_FUNC("nhn0", &info), 100);
    EXPECT_STREQ(info.ip, "192.168.100.200");
    EXPECT_STREQ(info.netmask, "255.255.255.128");
    EXPECT_STREQ(info.gateway, "");  // the flush took the route
}

TEST(NetworkMonitorHandlerAddress, UsableAddresses) {
    const struct {
        std::vector<std::pair<std::string, std::string>> ips;
        bool valid;
    } rows[] = {
        {{}, false},
        {{{"", ""}}, false},
        {{{"0.0.0.0", "0.0.0.0"}}, false},
        {{{"", ""}, {"0.0.0.0", "0.0.0.0"}, {"10.0.0.1", "255.0.0.0"}}, true},
        {{{"192.168.1.2", "255.255.255.0"}}, true},
    };
    for (const auto& r : rows) {
        NetAdapter a;
        a.ipList = r.ips;
        EXPECT_EQ(NetworkMonitorHandler::isIPAddressValid(a), r.valid) << r.ips.size();
    }
}

TEST_F(NetworkMonitorHandlerTest, StopRacesChangesAndTicks) {
    extra_.push_back("nhz0");
    ASSERT_TRUE(testnet::vethPair("nhz0", "nhz0p", peer(), "", ""));  // no address: both timers keep ticking
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        NetworkMonitorHandler::Instance()->start(kAll, &ignoreMessage, &ignoreLog);
        std::thread changes([] {
            for (int i = 0; i < 6; ++i) {
                testnet::sh("ip addr add 10.91.12." + std::to_string(i + 1) + "/24 dev nhz0");
                testnet::sh("ip addr del 10.91.12." + std::to_string(i + 1) + "/24 dev nhz0");
            }
        });
        if (round % 2) onHandlerThread([] {});
        NetworkMonitorHandler::Instance()->stop();
        changes.join();
    }
    // Still whole: a start after all that serves the adapter again.
    start(kAll);
    ASSERT_EQ(testnet::sh("ip addr add 10.91.12.99/24 dev nhz0"), 0);
    ASSERT_TRUE(waitUntil([] { return stateOf("nhz0").bcStarted && stateOf("nhz0").onvifStarted; }, 8000));
}

// Run in a process of its own without CAP_NET_RAW: the raw start fails with
// its line, and is tried again at the next change only.
TEST(NetworkMonitorHandlerRaw, AFailedRawStartIsRetriedAtTheNextChangeOnly) {
    NETMON_NEED_NAMESPACE();
    if (!getenv(kWithoutNetRaw)) {
        char self[PATH_MAX] = {};
        ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
        if (testnet::sh("setpriv --help") != 0) GTEST_SKIP() << "needs setpriv to drop CAP_NET_RAW";
        const std::string cmd = std::string(kWithoutNetRaw) + "=1 setpriv --bounding-set -net_raw -- " + self +
                                " --gtest_filter=NetworkMonitorHandlerRaw.*";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return;
    }
    const QString failed = QStringLiteral("(nwmnthd) v2 start sniffer ret = ");
    ASSERT_TRUE(testnet::vethPair("nhq0", "nhq0p", peer(), "", ""));
    ASSERT_TRUE(waitUntil([] { return running("nhq0"); }));
    NetworkMonitorHandler::Instance()->start(NetworkMonitorHandler::kRawSearch, &ignoreMessage, &ignoreLog);
    onHandlerThread([] {});
    ASSERT_EQ(logCount(failed), 1);
    EXPECT_FALSE(stateOf("nhq0").snifferStarted);
    // One more attempt per change, none in between.
    for (int change = 1; change <= 3; ++change) {
        ASSERT_EQ(logCount(failed), change) << "tried again without a change";
        ASSERT_EQ(testnet::sh("ip addr add 10.91.13." + std::to_string(change) + "/24 dev nhq0"), 0);
        ASSERT_TRUE(waitUntil([&] { return logCount(failed) == change + 1; })) << change;
    }
    NetworkMonitorHandler::Instance()->stop();
    testnet::sh("ip link del nhq0");
}
