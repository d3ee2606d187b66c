// The search worker's LAN cycles over the real LAN front end, in a network
// namespace of this program's own (made before any thread starts): the
// fake search device and the fake Tolvan LAN side answer from a peer
// namespace across a veth pair, so no probe leaves the namespaces. A real
// cycle finds both, a device that falls silent is lost, and in factory-test
// mode the switch command reaches both fakes (this test plays the command
// pool for that one command). The protocol libraries start once per
// process, so the whole road is one case.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "testnet.h"

namespace {

std::string &namespaceProblem()
{
    static std::string why;
    return why;
}

// Before the test framework, the application or a library starts a thread.
const bool kIsolated = testnet::isolate(&namespaceProblem());

}  // namespace

#include "app/appdata.h"
#include "core_facade/wyvnetdevice.h"
#include "core_lan/wyvlannetsdk.h"
#include "fake_drevik_camera/fake_sadp_device.h"
#include "fake_tolvan_lan.h"
#include "ipc/ipchelper.h"
#include "ipc/ipcsearchworker.h"
#include "support/ipcsignalrecorder.h"
#include "support/qtprinters.h"
#include "support/testapplication.h"
#include "testsupport/wait_qt.h"

using ostrel::testsupport::waitUntilPumping;

namespace {

constexpr std::chrono::milliseconds kLanWait{60000};
constexpr uint32_t kSadpFactoryTest = 0x10221000;
constexpr uint8_t kTolvanFactoryTestMajor = 76;

std::string answerText(const std::string &serial, int protocols, bool factoryTest)
{
    return "{\"DeviceType\":\"IPC\",\"SerialNo\":\"" + serial +
           "\",\"CloudID\":\"C1\",\"DeviceModel\":\"M1\",\"DeviceName\":\"cam\",\"DHCP\":0,\"Address\":\"10.81.0.2\","
           "\"Submask\":\"255.255.255.0\",\"GateWay\":\"10.81.0.1\",\"DNS\":\"10.81.0.1\","
           "\"MAC\":\"00:11:22:33:44:55\",\"SoftwareVersion\":\"V1.12.55\",\"ChannelNum\":1,\"StreamCount\":2,"
           "\"NetProtocolSet\":" +
           std::to_string(protocols) + ",\"Status\":" + std::to_string(factoryTest ? 8 : 0) + "}";
}

struct Finally {
    std::function<void()> run;
    ~Finally() { run(); }
};

bool tolvanSawFactoryTest(fake_tolvan::FakeTolvanLan &fake)
{
    for (const fake_tolvan::LanPacket &p : fake.packets()) {
        const size_t at = p.transport == 4 ? 14 : 0;  // raw frames carry the Ethernet header
        if (p.bytes.size() >= at + 40 && p.bytes[at + 17] == kTolvanFactoryTestMajor) {
            return true;
        }
    }
    return false;
}

bool sadpSawFactoryTest(fake_drevik::FakeSadpDevice &fake)
{
    for (const fake_drevik::SadpReceived &r : fake.received()) {
        if (r.headerDecoded && r.header.command == kSadpFactoryTest && r.header.value == 1) {
            return true;
        }
    }
    return false;
}

TEST(SearchWorkerOnTheLan, FindsBothFakesLosesTheSilencedOneAndSwitchesThemToFactoryTest)
{
    if (!kIsolated) {
        GTEST_SKIP() << "needs its own network namespace (root): " << namespaceProblem();
    }
    AppData::SearchOnceDelay = 500;
    AppData::SearchInterval = 1000;
    AppData::SearchLostTimeout = 3000;
    AppData::LoginMethod = 0;
    AppData::EnableFactoryTest = 0;

    testnet::Peer peer;
    ASSERT_TRUE(peer.ok());
    ASSERT_TRUE(testnet::vethPair("iss0", "iss0p", peer, "10.81.0.1/24", "10.81.0.2/24"));
    fake_drevik::SadpDeviceOptions options;
    options.iface = "iss0p";
    fake_drevik::FakeSadpDevice sadp(options);
    sadp.setSearchAnswer(true, answerText("SN-sadp", 0x90, false));
    fake_tolvan::FakeTolvanLan::Config config;
    config.ifname = "iss0p";
    config.answer = answerText("SN-tolvan", 0x10, false);
    fake_tolvan::FakeTolvanLan tolvan(config);
    std::string problem;
    peer.run([&] {
        if (!sadp.start(&problem)) {
            problem = "fake search device: " + problem;
        } else if (!tolvan.start()) {
            problem = "fake Tolvan LAN side does not start";
        }
    });
    ASSERT_TRUE(problem.empty()) << problem;

    // A short duplicate interval: with the client's 10 s a device's answers
    // would reach the worker less often than the shortened loss age.
    ASSERT_EQ(WyvLanNetSDK::Instance()->init(nullptr, 128, 1, 10, 100, 0, 3, 3, 5), Success);
    ostrel_test::IpcSignalRecorder recorder;
    IPCSearchWorker worker;
    // Also on a failed assertion: the libraries' threads must not outlive
    // the fakes and the worker.
    const Finally cleanup{[&] {
        AppData::EnableFactoryTest = 0;
        worker.stop();
        peer.run([&] {
            sadp.stop();
            tolvan.stop();
        });
        WyvLanNetSDK::Instance()->release();
        testnet::sh("ip link del iss0");
        ostrel_test::clearDeviceTables({"SN-sadp", "SN-tolvan"});
    }};
    worker.start();

    ASSERT_TRUE(waitUntilPumping(
        [&] { return recorder.searched.contains("SN-sadp") && recorder.searched.contains("SN-tolvan"); }, kLanWait));
    EXPECT_EQ(IPCHelper::getDevice(DEV_LIST_SEARCHED, "SN-sadp")->getCmdProtocol(), ProtoDrevik);
    EXPECT_EQ(IPCHelper::getDevice(DEV_LIST_SEARCHED, "SN-tolvan")->getCmdProtocol(), ProtoTolvan);

    tolvan.setSearchSilent(true);
    ASSERT_TRUE(waitUntilPumping([&] { return recorder.lost.contains("SN-tolvan"); }, kLanWait));
    EXPECT_FALSE(recorder.lost.contains("SN-sadp"));
    EXPECT_TRUE(IPCHelper::getDevice(DEV_LIST_SEARCHED, "SN-sadp"));
    tolvan.setSearchSilent(false);
    ASSERT_TRUE(waitUntilPumping([&] { return recorder.searched.count("SN-tolvan") == 2; }, kLanWait));

    // Factory-test mode: the first command for each device is carried out
    // as the command pool would.
    QObject pool;
    QStringList switched;
    QObject::connect(IPCEvent::Instance(), &IPCEvent::sig_sendCommand, &pool,
                     [&](DaemonCommand cmd, const QVariant &sn, const QVariant &on, const QVariant &) {
                         if (cmd != CMD_LAN_SET_FACTORY_TEST || switched.contains(sn.toString())) {
                             return;
                         }
                         switched << sn.toString();
                         if (const auto dev = IPCHelper::getDevice(DEV_LIST_SEARCHED, sn.toString())) {
                             dev->lanSetFactoryTestMode(on.toBool() ? 1 : 0);
                         }
                     },
                     Qt::QueuedConnection);
    AppData::EnableFactoryTest = 1;
    EXPECT_TRUE(waitUntilPumping([&] { return sadpSawFactoryTest(sadp); }, kLanWait)) << "search library peer";
    EXPECT_TRUE(waitUntilPumping([&] { return tolvanSawFactoryTest(tolvan); }, kLanWait)) << "Tolvan LAN peer";

    // Answers with the flag reach the devices' records, which the
    // factory-test step then leaves alone.
    sadp.setSearchAnswer(true, answerText("SN-sadp", 0x90, true));
    tolvan.setSearchAnswer(answerText("SN-tolvan", 0x10, true));
    ASSERT_TRUE(waitUntilPumping(
        [&] {
            const auto a = IPCHelper::getDevice(DEV_LIST_SEARCHED, "SN-sadp");
            const auto b = IPCHelper::getDevice(DEV_LIST_SEARCHED, "SN-tolvan");
            return a && b && a->getUserData().factoryTestMode && b->getUserData().factoryTestMode;
        },
        kLanWait));
}

}  // namespace
