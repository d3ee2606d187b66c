// The LAN front end's start in a network namespace of its own: init twice,
// no connections, release and init again with the ONVIF results connected
// once; a failing stage (made by starting that library first) and what it
// undoes; the capture probe with and without CAP_NET_RAW; the probes of one
// search pass as the fakes in a peer namespace see them, by search mask.
// Every case runs in a process of its own.
// The LAN test support builds without Qt's keywords (a fake has a member
// named like one); the ONVIF, monitor and cloud headers use two of them.
#define signals Q_SIGNALS
#define slots Q_SLOTS
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <arpa/inet.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <tarvlog/captureappender.h>

#include "core_common/wyvmessagepara.h"
#include "core_lan/drevikdeviceimpl.h"
#include "core_lan/tolvandeviceimpl.h"
#include "core_lan/wyvlannetsdk.h"
#include "core_lan/wyvlannetsdkimpl.h"
#include "core_netmon/networkmonitorhandler.h"
#include "fake_drevik_camera/fake_sadp_device.h"
#include "fake_drevik_camera/generated_keys.h"
#include "fake_onvif_discovery.h"
#include "fake_tolvan_lan.h"
#include "onvif/onvifmanager.h"
#include "searchanswers.h"
#include "support/namespaceenvironment.h"
#include "testsupport/wait_qt.h"

namespace {

const char* const kWithoutNetRaw = "LANFRONT_TEST_WITHOUT_NET_RAW";

class FrontEndEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        testnet::isolate(&cordan_test::namespaceProblem());
        static int argc = 1;
        static char name[] = "wyvlannetsdk_init_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
    void TearDown() override { WyvLanNetSdkImpl::instance()->release(); }
};

[[maybe_unused]] auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FrontEndEnvironment);

bool waitUntil(const std::function<bool()>& done, int ms = 30000) {
    return ostrel::testsupport::waitUntilPumping(done, ms);
}

// init as the desktop client calls it, with this mask and connection count.
WyvRetError start(int mask, int connections = 128) {
    return WyvLanNetSDK::Instance()->init(nullptr, connections, 1, 10, 10000, 0, 3, 3, mask);
}

// The adapter monitor runs while the handler lives on a thread of its own.
bool monitorRunning() { return NetworkMonitorHandler::Instance()->thread() != QThread::currentThread(); }

NetAdapterState stateOf(const std::string& name) {
    for (const NetAdapterState& s : NetworkMonitorHandler::Instance()->adapterStates())
        if (s.adapter.name == name) return s;
    return NetAdapterState{};
}

class FrontEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testnet::isolated())
            GTEST_SKIP() << "needs its own network namespace (root): " << cordan_test::namespaceProblem();
        if (getenv(kWithoutNetRaw) &&
            std::string(::testing::UnitTest::GetInstance()->current_test_suite()->name()) != "FrontEndCapture")
            GTEST_SKIP() << "this run checks the start without CAP_NET_RAW only";
        log_ = std::make_unique<ScopedLogCapture>(QStringList{QStringLiteral("cordan")});
    }
    int logCount(const QString& needle) const { return (*log_)->count(needle); }

    fake_drevik::GeneratedKeys keys_;
    std::unique_ptr<ScopedLogCapture> log_;
};

TEST_F(FrontEnd, InitTwiceAndWithoutConnections) {
    WyvLanNetSdkImpl* sdk = WyvLanNetSdkImpl::instance();
    EXPECT_EQ(start(4, 0), InvalidParam);
    EXPECT_EQ(logCount(QStringLiteral("max_conn_num 0")), 1);
    EXPECT_FALSE(sdk->isInited());
    EXPECT_FALSE(monitorRunning());
    EXPECT_EQ(TOLVAN_LanSearchOnce(), 104) << "no Tolvan LAN service";
    EXPECT_EQ(sdk->lanSearchOnce(), NotInited);

    ASSERT_EQ(start(4), Success);
    EXPECT_TRUE(sdk->isInited());
    EXPECT_TRUE(monitorRunning());
    EXPECT_EQ(sdk->getDuplicateInterval(), 10000);
    EXPECT_EQ(sdk->getHeartbeatInterval(), 3);
    EXPECT_EQ(start(5), AlreadyInited);
    EXPECT_EQ(logCount(QStringLiteral("sdk has inited")), 1);
    EXPECT_EQ(sdk->getSearchMask(), 4) << "nothing changed";
    EXPECT_GT(WyvLanNetSDK::Instance()->getMIRVPVersion(), 0);
}

TEST_F(FrontEnd, ReleaseThenInitConnectsTheOnvifResultsOnce) {
    WyvLanNetSdkImpl* sdk = WyvLanNetSdkImpl::instance();
    ASSERT_EQ(start(4), Success);
    WyvLanNetSDK::Instance()->release();
    EXPECT_FALSE(sdk->isInited());
    EXPECT_FALSE(monitorRunning());
    EXPECT_EQ(TOLVAN_LanSearchOnce(), 104) << "released with libtolvan";
    ASSERT_EQ(start(4), Success);
    EXPECT_TRUE(monitorRunning());

    int reports = 0;
    QObject::connect(WyvLanNetSDK::Instance(), &WyvLanNetSDK::sig_deviceSrched,
                     [&](const WyvDevSrchUserData&) { ++reports; });
    OnvifDeviceInfo info;
    info.ip = QStringLiteral("10.77.0.2");
    info.serialNumber = QStringLiteral("onvif-once");
    // The manager lives on this thread: the signal reaches the slot at once.
    Q_EMIT OnvifManager::Instance()->sig_deviceSearched(info);
    EXPECT_EQ(reports, 1) << "one answer, one merge";
}

// A stage fails when its library was started before init.
struct StageCase {
    const char* name;
    std::function<int()> startFirst;
    const char* line;
    bool drevikRuns, monitorRuns, tolvanRuns;
};

void noLog(uint8_t, const char*) {}
void noState(TOLVAN_HANDLE, int, void*) {}
void noAnswer(tolv_lan_srv_e, char*, int, void*, int) {}

class FrontEndStage : public FrontEnd, public ::testing::WithParamInterface<int> {};

TEST_P(FrontEndStage, FailureUndoesTheEarlierStages) {
    drevik_init_param_s drevik{};
    drevik.role = 5;
    drevik.log_cb = noLog;
    const StageCase cases[] = {
        {"drevik_init", [&] { return drevik_init(&drevik); }, "dk net init err 102", true, false, false},
        {"TOLVAN_Init",
         [] { return TOLVAN_Init(nullptr, 4, 0, 10, noState, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); },
         "tl net init err 102", false, false, true},
        {"TOLVAN_StartLanService", [] { return TOLVAN_StartLanService(3, noAnswer); }, "tl start srv err 105", false,
         false, false},
    };
    const StageCase& c = cases[GetParam()];
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.startFirst(), 100);
    EXPECT_EQ(start(4), Failed);
    EXPECT_EQ(logCount(QString::fromUtf8(c.line)), 1);
    EXPECT_FALSE(WyvLanNetSdkImpl::instance()->isInited());
    EXPECT_EQ(monitorRunning(), c.monitorRuns);
    // Whether a library still runs: a second start answers 102 then.
    const int drevikAgain = drevik_init(&drevik);
    EXPECT_EQ(drevikAgain == 102, c.drevikRuns) << drevikAgain;
    if (drevikAgain == 100) drevik_release();
    const int tolvanAgain =
        TOLVAN_Init(nullptr, 4, 0, 10, noState, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(tolvanAgain == 102, c.tolvanRuns) << tolvanAgain;
    TOLVAN_Release();
    drevik_release();
}

INSTANTIATE_TEST_SUITE_P(Stages, FrontEndStage, ::testing::Values(0, 1, 2));

// The capture probe; without CAP_NET_RAW (this program again, its
// capability dropped) it fails for good, and init searches without raw
// Ethernet.
class FrontEndCapture : public FrontEnd {};

TEST_F(FrontEndCapture, WithoutNetRawTheProbeFailsAndInitSearchesByUdp) {
    if (!getenv(kWithoutNetRaw)) {
        EXPECT_TRUE(WyvLanNetSDK::Instance()->checkNpcap()) << "a capture on loopback opens with CAP_NET_RAW";
        EXPECT_EQ(logCount(QStringLiteral("sniffer not running!")), 0);
        char self[PATH_MAX] = {};
        ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
        if (testnet::sh("setpriv --help > /dev/null") != 0) GTEST_SKIP() << "needs setpriv to drop CAP_NET_RAW";
        const std::string cmd = std::string(kWithoutNetRaw) + "=1 setpriv --bounding-set -net_raw -- " + self +
                                " --gtest_filter=FrontEndCapture.*";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return;
    }
    WyvLanNetSdkImpl* sdk = WyvLanNetSdkImpl::instance();
    EXPECT_FALSE(sdk->checkNpcap());
    EXPECT_EQ(logCount(QStringLiteral("sniffer not running!")), 1);
    EXPECT_FALSE(sdk->isNpcapAvailable());
    testnet::Peer peer;
    ASSERT_TRUE(peer.ok());
    ASSERT_TRUE(testnet::vethPair("lfc0", "lfc0p", peer, "10.78.0.1/24", "10.78.0.2/24"));
    // The Tolvan LAN service asked for its raw kind would fail to start here.
    ASSERT_EQ(start(5), Success);
    EXPECT_TRUE(waitUntil([] { return stateOf("lfc0").bcStarted; }));
    EXPECT_FALSE(stateOf("lfc0").snifferStarted) << "mask 5 became 1";
    EXPECT_FALSE(sdk->checkNpcap());
    sdk->release();
    testnet::sh("ip link del lfc0");
}

// A veth pair to a peer namespace with the fake search device, the fake
// Tolvan LAN side and the fake ONVIF discovery side on its far end.
class SearchLink {
public:
    explicit SearchLink(testnet::Peer& peer) : peer_(peer) {
        if (!testnet::vethPair("lfs0", "lfs0p", peer_, "10.79.0.1/24", "10.79.0.2/24")) {
            problem_ = "cannot make the veth pair";
            return;
        }
        fake_drevik::SadpDeviceOptions options;
        options.iface = "lfs0p";
        sadp_ = std::make_unique<fake_drevik::FakeSadpDevice>(options);
        sadp_->setSearchAnswer(true, lantest::searchAnswer("SN-sadp", "10.79.0.2"));
        fake_tolvan::FakeTolvanLan::Config config;
        config.ifname = "lfs0p";
        config.answer = lantest::searchAnswer("SN-tolvan", "10.79.0.2", 0x10);
        tolvan_ = std::make_unique<fake_tolvan::FakeTolvanLan>(config);
        peer_.run([&] {
            std::string why;
            if (!sadp_->start(&why)) problem_ = "fake search device: " + why;
            if (!tolvan_->start()) problem_ = "fake Tolvan LAN side does not start";
            onvif_ = std::make_unique<fake_onvif::FakeOnvifDiscovery>("10.79.0.2");
            if (!onvif_->start(&why)) problem_ = "fake ONVIF discovery: " + why;
        });
    }
    ~SearchLink() {
        peer_.run([&] {
            sadp_.reset();
            tolvan_.reset();
            onvif_.reset();
        });
        testnet::sh("ip link del lfs0");
    }
    const std::string& problem() const { return problem_; }
    fake_drevik::FakeSadpDevice& sadp() { return *sadp_; }
    fake_tolvan::FakeTolvanLan& tolvan() { return *tolvan_; }
    fake_onvif::FakeOnvifDiscovery& onvif() { return *onvif_; }

private:
    testnet::Peer& peer_;
    std::string problem_;
    std::unique_ptr<fake_drevik::FakeSadpDevice> sadp_;
    std::unique_ptr<fake_tolvan::FakeTolvanLan> tolvan_;
    std::unique_ptr<fake_onvif::FakeOnvifDiscovery> onvif_;
};

bool tolvanSearchSeen(fake_tolvan::FakeTolvanLan& fake) {
    for (const fake_tolvan::LanPacket& p : fake.packets()) {
        const std::vector<uint8_t>& b = p.bytes;
        const size_t at = p.transport == 4 ? 14 : 0;  // raw frames carry the Ethernet header
        if (b.size() >= at + 40 && b[at + 17] == 32) return true;
    }
    return false;
}

bool sadpSearchSeen(fake_drevik::FakeSadpDevice& fake) {
    for (const fake_drevik::SadpReceived& r : fake.received())
        if (r.headerDecoded && r.header.command == 0x10000000u) return true;
    return false;
}

class FrontEndSearch : public FrontEnd, public ::testing::WithParamInterface<int> {};

TEST_P(FrontEndSearch, OnePassProbesEveryEnabledPath) {
    const int mask = GetParam();
    testnet::Peer peer;
    ASSERT_TRUE(peer.ok());
    SearchLink link(peer);
    ASSERT_TRUE(link.problem().empty()) << link.problem();
    ASSERT_EQ(start(mask), Success);
    // The monitor's services on the link: raw at the first check, UDP and
    // ONVIF once the address is seen.
    ASSERT_TRUE(waitUntil([&] {
        const NetAdapterState s = stateOf("lfs0");
        return s.snifferStarted && ((mask & 0x8000) == 0 || s.onvifStarted);
    }));
    link.sadp().clearReceived();
    link.tolvan().clear();
    link.onvif().clearProbes();
    EXPECT_EQ(WyvLanNetSDK::Instance()->lanSearchOnce(), Success);
    EXPECT_TRUE(waitUntil([&] { return tolvanSearchSeen(link.tolvan()); })) << "Tolvan probe";
    EXPECT_TRUE(waitUntil([&] { return sadpSearchSeen(link.sadp()); })) << "search library probe";
    if (mask & 0x8000) {
        EXPECT_TRUE(waitUntil([&] { return !link.onvif().probes().empty(); })) << "ONVIF probe";
    } else {
        // The ONVIF manager's loop has run what was queued before this.
        bool ran = false;
        QMetaObject::invokeMethod(
            OnvifManager::Instance(), [&] { ran = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(waitUntil([&] { return ran; }));
        EXPECT_TRUE(link.onvif().probes().empty()) << "no ONVIF discovery with mask 4";
    }
    // The answers come back through the callbacks and are merged.
    EXPECT_TRUE(waitUntil([] { return WyvLanNetSdkImpl::instance()->searchRecord("SN-sadp", nullptr); }));
    EXPECT_TRUE(waitUntil([] { return WyvLanNetSdkImpl::instance()->searchRecord("SN-tolvan", nullptr); }));
    WyvLanNetSdkImpl::instance()->release();
}

INSTANTIATE_TEST_SUITE_P(Masks, FrontEndSearch, ::testing::Values(4, 0x8004));

// The settings text of the last message with `command` the fake received.
QJsonObject sadpText(fake_drevik::FakeSadpDevice& fake, uint32_t command) {
    QJsonObject out;
    for (const fake_drevik::SadpReceived& r : fake.received()) {
        if (!r.headerDecoded || r.header.command != command) continue;
        // Raw frames are padded: the text ends at its first zero.
        QByteArray text(reinterpret_cast<const char*>(r.payload.data()), static_cast<int>(r.payload.size()));
        const int end = text.indexOf('\0');
        if (end >= 0) text.truncate(end);
        out = QJsonDocument::fromJson(text).object();
    }
    return out;
}

TEST_F(FrontEnd, LanConfigurationReachesTheFindingLibrarysPeer) {
    testnet::Peer peer;
    ASSERT_TRUE(peer.ok());
    SearchLink link(peer);
    ASSERT_TRUE(link.problem().empty()) << link.problem();
    ASSERT_EQ(start(4), Success);
    ASSERT_TRUE(waitUntil([&] { return stateOf("lfs0").snifferStarted; }));
    WyvDevSrchUserData bySadp, byTolvan;
    ASSERT_TRUE(waitUntil([&] {
        WyvLanNetSDK::Instance()->lanSearchOnce();
        return waitUntil(
            [&] {
                return WyvLanNetSdkImpl::instance()->searchRecord("SN-sadp", &bySadp) &&
                       WyvLanNetSdkImpl::instance()->searchRecord("SN-tolvan", &byTolvan);
            },
            1000);
    }));
    EXPECT_EQ(bySadp.searchSource, 8);

    const char* const password = "Lan-Pass-4417";
    QSharedPointer<DrevikDeviceImpl> drevik(new DrevikDeviceImpl(1, 2));
    drevik->setUserName(QStringLiteral("admin"));
    drevik->setPassword(QString::fromUtf8(password));
    drevik->setUserData(bySadp);
    WyvNetPara para;
    para.ip = inet_addr("10.79.0.50");
    ASSERT_EQ(drevik->lanSetNetwork("AA:BB:CC:DD:EE:FF", para), Success);
    const QJsonObject text = sadpText(link.sadp(), 0x1012100C);
    ASSERT_FALSE(text.isEmpty());
    char plain[MIRV_PASSWORD_PLAIN_SIZE] = {};
    ASSERT_EQ(mirv_decrypt_password(text.value("Password").toString().toUtf8().constData(), plain,
                                    text.value("EncryptKey").toString().toUtf8().constData()),
              100);
    EXPECT_STREQ(plain, password);
    EXPECT_EQ(logCount(QString::fromUtf8(password)), 0);
    EXPECT_EQ(logCount(text.value("Password").toString()), 0) << "the protected password stays out of the log";
    EXPECT_EQ(logCount(text.value("EncryptKey").toString()), 0);

    // A camera found by the search library gets factory-test requests
    // whatever its address.
    WyvDevSrchUserData noAddress = bySadp;
    std::strcpy(noAddress.address, "0.0.0.0");
    drevik->setUserData(noAddress);
    link.sadp().clearReceived();
    EXPECT_EQ(drevik->lanSetFactoryTestMode(1), Success);
    EXPECT_TRUE(link.sadp().waitFor(
        [](const fake_drevik::SadpReceived& r) { return r.headerDecoded && r.header.command == 0x10221000u; }, 3000));
    link.sadp().setReplyResult(1);
    EXPECT_EQ(drevik->lanSetNetwork("AA:BB:CC:DD:EE:FF", para), DeviceError) << "refused";

    QSharedPointer<TolvanDeviceImpl> tolvan(new TolvanDeviceImpl(1, 2));
    tolvan->setUserData(byTolvan);
    link.tolvan().clear();
    ASSERT_EQ(tolvan->lanSetNetwork("AA:BB:CC:DD:EE:FF", para), Success);
    bool seen = false;
    for (const fake_tolvan::LanPacket& p : link.tolvan().packets()) {
        const std::string bytes(p.bytes.begin(), p.bytes.end());
        if (bytes.find("\"Address\"") != std::string::npos) seen = true;
    }
    EXPECT_TRUE(seen) << "the settings text went to the peer that answered the search";
    WyvLanNetSdkImpl::instance()->release();
}

}  // namespace
