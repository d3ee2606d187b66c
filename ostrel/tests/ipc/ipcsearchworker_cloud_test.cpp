// The search worker under a platform login, against the fake cloud (the
// account's device list and online data points) and the fake agent (the
// session the lists need): new ids, renames, online states, loss by age, a
// failed list, an agent that is not ready, and a list slower than the
// period while the same ids arrive through the cloud layer's signal. The
// period and the loss age are shortened. Requests meet in Qt's network
// layer: no tsan label.

#include <gtest/gtest.h>

#include <QThreadPool>

#include <thread>

#include "app/appdata.h"
#include "cloud/cloudtest.h"
#include "core_cloud/qorv/qorvnetsdk.h"
#include "core_facade/wyvnetdevice.h"
#include "ipc/ipchelper.h"
#include "ipc/ipcsearchworker.h"
#include "ipc/netsdkworker.h"
#include "support/capturedlog.h"
#include "support/ipcsignalrecorder.h"
#include "support/qtprinters.h"
#include "support/testapplication.h"
#include "testsupport/wait_qt.h"

using fake_cloud::Device;
using ostrel::testsupport::waitUntilPumping;
using ostrel_test::IpcSignalRecorder;

namespace {

constexpr std::chrono::milliseconds kCloudWait{60000};

int logged(const QString &needle, Logger::LogLevel level)
{
    return capturedLog()->count(needle, level);
}

class CloudSearchTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { NetSDKWorker::initQorvNetSDK(); }
    static void TearDownTestSuite() { NetSDKWorker::releaseQorvNetSDK(); }

    void SetUp() override
    {
        capturedLog();
        AppData::LoginMethod = 1;
        AppData::SearchInterval = 1000;
        AppData::SearchLostTimeout = 2500;
        ostrel_test::clearDeviceTables();
        sdk()->setAgentToken({});
        cloud = std::make_unique<cloudtest::CloudUnderTest>();
        fake().addAccount("13800138000", "pw", "search-user");
        sdk()->setHttpUrl("127.0.0.1");
        ASSERT_EQ(sdk()->login("13800138000", {}, "pw", 86, "en"), 0);
        sdk()->setIotGwUrl("iot.example.test");
        sdk()->setGlbsUrl("glbs.example.test");
        agent = std::make_unique<cloudtest::AgentUnderTest>();
        ASSERT_TRUE(cloudtest::openAgentSession());
    }
    void TearDown() override
    {
        worker.stop();
        QThreadPool::globalInstance()->waitForDone();
        sdk()->closeWS();
        waitUntilPumping([&] { return agent->agent.webSocketCount() == 0; });
        agent.reset();
        ostrel_test::clearDeviceTables({"QV1", "QV2"});
        AppData::LoginMethod = 0;
    }
    static QorvNetSDK *sdk() { return QorvNetSDK::Instance(); }
    fake_cloud::FakeCloud &fake() { return *cloud->cloud; }
    size_t lists() { return fake().requests("dpdevicelist").size(); }
    void startWorker()
    {
        worker.start();
        ASSERT_TRUE(waitUntilPumping([&] { return worker.running.load(); }));
    }

    std::unique_ptr<cloudtest::CloudUnderTest> cloud;
    std::unique_ptr<cloudtest::AgentUnderTest> agent;
    IpcSignalRecorder recorder;
    IPCSearchWorker worker;
};

TEST_F(CloudSearchTest, NewIdsAreAddedThenRenamedKeepTheirOnlineStateAndAreLostWhenTheListDropsThem)
{
    fake().setDevices({Device{"QV1", "cam one", "M1", 2}, Device{"QV2", "cam two", "M2", std::nullopt}});
    startWorker();
    ASSERT_TRUE(waitUntilPumping([&] { return recorder.added.size() == 2; }, kCloudWait));
    EXPECT_EQ(recorder.added, QStringList({"Default/QV1", "Default/QV2"}));
    EXPECT_EQ(recorder.groups, QStringList{"Default"});
    EXPECT_EQ(IPCHelper::getGroupNames(), QStringList{"Default"});
    for (const QString id : {"QV1", "QV2"}) {
        const auto dev = IPCHelper::getDevice(DEV_LIST_ADDED, id);
        ASSERT_TRUE(dev);
        EXPECT_EQ(IPCHelper::getDevice(DEV_LIST_SEARCHED, id).data(), dev.data());
        EXPECT_EQ(dev->getGroupName(), "Default");
        EXPECT_EQ(dev->getCmdProtocol(), ProtoQorv);
    }
    EXPECT_EQ(IPCHelper::getDevice(DEV_LIST_ADDED, "QV1")->getAlias(), "cam one");
    EXPECT_FALSE(IPCHelper::isCloudDeviceOffline("QV1"));
    EXPECT_EQ(IPCHelper::getDevice(DEV_LIST_ADDED, "QV2")->getParam().onoffLine, 1);  // a new one without a state
    EXPECT_TRUE(IPCHelper::isCloudDeviceOffline("QV2"));

    // QV1 renamed and without a state now: it keeps "online"; QV2 online.
    fake().setDevices({Device{"QV1", "porch", "M1", std::nullopt}, Device{"QV2", "cam two", "M2", 2}});
    ASSERT_TRUE(waitUntilPumping([&] { return recorder.renamed.contains("QV1=porch"); }, kCloudWait));
    EXPECT_EQ(logged("(ischwk) QV1 rename: cam one --> porch", Logger::Info), 1);
    EXPECT_EQ(IPCHelper::getDevice(DEV_LIST_ADDED, "QV1")->getAlias(), "porch");
    EXPECT_EQ(IPCHelper::getDevice(DEV_LIST_ADDED, "QV1")->getParam().onoffLine, 2);
    EXPECT_FALSE(IPCHelper::isCloudDeviceOffline("QV1"));
    ASSERT_TRUE(waitUntilPumping([&] { return !IPCHelper::isCloudDeviceOffline("QV2"); }, kCloudWait));

    fake().setDevices({Device{"QV1", "porch", "M1", 2}});
    ASSERT_TRUE(waitUntilPumping([&] { return recorder.lost.contains("QV2"); }, kCloudWait));
    EXPECT_EQ(recorder.removed, QStringList{"QV2"});
    EXPECT_GE(logged("(ischwk) QV2 --> search timeout", Logger::Warning), 1);
    EXPECT_FALSE(IPCHelper::getDevice(DEV_LIST_SEARCHED, "QV2"));
    EXPECT_FALSE(recorder.lost.contains("QV1"));
    EXPECT_EQ(recorder.added.size(), 2);
}

TEST_F(CloudSearchTest, ARecordOlderThanTheDevicesOwnIsDropped)
{
    fake().setDevices({Device{"QV1", "cam one", "M1", 2}});
    startWorker();
    ASSERT_TRUE(waitUntilPumping([&] { return recorder.added.size() == 1; }, kCloudWait));
    const QorvDeviceParam held = IPCHelper::getDevice(DEV_LIST_ADDED, "QV1")->getParam();
    ASSERT_GT(held.foundTick, 0u);

    // A queued answer parsed before the device's record, then a newer one on
    // the same queue: only the newer one is taken.
    QorvDeviceParam stale = held;
    stale.name = QStringLiteral("stale");
    stale.foundTick = held.foundTick - 1;
    QorvDeviceParam fresh = held;
    fresh.name = QStringLiteral("fresh");
    fresh.foundTick = held.foundTick + 3600 * 1000;  // newer than any list cycle of the test
    emit sdk()->sig_deviceSrched(stale);
    emit sdk()->sig_deviceSrched(fresh);
    ASSERT_TRUE(waitUntilPumping([&] { return recorder.renamed.contains("QV1=fresh"); }, kCloudWait));
    EXPECT_FALSE(recorder.renamed.contains("QV1=stale")) << recorder.renamed.join(',').toStdString();
    EXPECT_GE(IPCHelper::getDevice(DEV_LIST_ADDED, "QV1")->getParam().foundTick, fresh.foundTick);
}

TEST_F(CloudSearchTest, AFailedListChangesNothing)
{
    AppData::setGroups({GroupPara{"Hall", {}}});
    fake().setDevices({Device{"QV1", "cam one", "M1", 2}});
    startWorker();
    ASSERT_TRUE(waitUntilPumping([&] { return recorder.added.size() == 1; }, kCloudWait));
    EXPECT_TRUE(recorder.groups.isEmpty());  // a group existed
    fake().failDevicePage(1, 55);
    const size_t before = lists();
    // Failed cycles well past the loss age.
    ASSERT_TRUE(waitUntilPumping([&] { return lists() >= before + 5; }, kCloudWait));
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.lost.isEmpty());
    EXPECT_TRUE(IPCHelper::getDevice(DEV_LIST_SEARCHED, "QV1"));
    EXPECT_EQ(recorder.added, QStringList{"Default/QV1"});  // the device's group all the same
}

TEST_F(CloudSearchTest, AnAgentThatIsNotReadyIsWaitedForAndTheListReadOnceItIs)
{
    sdk()->closeWS();
    ASSERT_TRUE(waitUntilPumping([&] { return !sdk()->isReady(); }));
    fake().setDevices({Device{"QV1", "cam one", "M1", 2}});
    const int skipped = logged("(ischwk) cloud search still running, cycle skipped", Logger::Debug);
    startWorker();
    // The first cycle is still waiting when the period ends.
    ASSERT_TRUE(waitUntilPumping(
        [&] { return logged("(ischwk) cloud search still running, cycle skipped", Logger::Debug) > skipped; },
        kCloudWait));
    EXPECT_EQ(lists(), 0u);
    ASSERT_TRUE(sdk()->openWS() == 0 && sdk()->bindSession() == 0);
    ASSERT_TRUE(waitUntilPumping([&] { return recorder.added.size() == 1; }, kCloudWait));
}

TEST_F(CloudSearchTest, AListSlowerThanThePeriodSkipsCyclesAndTheSignalPathMakesNoSecondObject)
{
    fake().setDevices({Device{"QV1", "cam one", "M1", 2}, Device{"QV2", "cam two", "M2", 2}});
    fake_cloud::RouteScript slow;
    slow.delayMs = 2500;
    fake().scriptOnce("dpdevicelist", slow);
    const int skipped = logged("(ischwk) cloud search still running, cycle skipped", Logger::Debug);
    startWorker();
    ASSERT_TRUE(waitUntilPumping([&] { return lists() == 1; }, kCloudWait));
    // The same ids through the cloud layer's signal, from another thread,
    // while the slow list is on its way.
    std::thread([] {
        for (int i = 0; i < 20; ++i) {
            for (const char *id : {"QV1", "QV2"}) {
                QorvDeviceParam p;
                p.did = id;
                p.name = QStringLiteral("cam ") + id;
                p.onoffLine = 2;
                emit QorvNetSDK::Instance()->sig_deviceSrched(p);
            }
        }
    }).join();
    // A second list request means the slow cycle has ended.
    ASSERT_TRUE(waitUntilPumping([&] { return lists() >= 2; }, kCloudWait));
    ASSERT_TRUE(waitUntilPumping([&] { return recorder.added.size() >= 2; }, kCloudWait));
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_GT(logged("(ischwk) cloud search still running, cycle skipped", Logger::Debug), skipped);
    EXPECT_EQ(recorder.added.size(), 2);
    EXPECT_EQ(recorder.added.count("Default/QV1"), 1);
    EXPECT_EQ(recorder.added.count("Default/QV2"), 1);
    EXPECT_EQ(IPCHelper::getDeviceHash(DEV_LIST_ADDED).size(), 2);
}

}  // namespace
