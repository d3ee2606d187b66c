// The search worker's LAN side with the front end not started, so no probe
// leaves the machine: every probe fails with "lan search err" (the marker
// the answering peer below waits for) and answers are injected by emitting
// the front end's sig_deviceSrched from another thread, as its merging
// thread does. Windows, periods and the loss age are shortened. Cycles
// that must overlap in a set order are driven through the worker's steps.

#include <gtest/gtest.h>

#include <QMetaObject>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "app/appdata.h"
#include "app/appevent.h"
#include "core_base/wyvtickcount.h"
#include "core_facade/wyvnetdevice.h"
#include "core_lan/wyvlannetsdk.h"
#include "ipc/ipchelper.h"
#include "ipc/ipcsearchworker.h"
#include "support/capturedlog.h"
#include "support/ipcsignalrecorder.h"
#include "support/qtprinters.h"
#include "support/settingsfile.h"
#include "support/testapplication.h"
#include "testsupport/wait.h"
#include "testsupport/wait_qt.h"

using ostrel::testsupport::waitUntilPumping;
using ostrel_test::IpcSignalRecorder;

namespace {

constexpr int kDrevikSet = 0x80;
constexpr int kTolvanSet = 0x10;

WyvDevSrchUserData answer(const QString &sn, const QString &ip, uint64_t runTime = 0, int protocolSet = kDrevikSet)
{
    WyvDevSrchUserData r;
    const QByteArray s = sn.toUtf8();
    const QByteArray a = ip.toUtf8();
    std::strncpy(r.serialNo, s.constData(), sizeof r.serialNo - 1);
    std::strncpy(r.address, a.constData(), sizeof r.address - 1);
    r.deviceRunTime = runTime;
    r.netProtocolSet = protocolSet;
    r.cmdProtocol = (protocolSet & 0x80) ? ProtoDrevik : ProtoTolvan;
    r.factoryTestMode = 0;
    r.foundAt = WyvTickCount::now();
    return r;
}

int probes()
{
    return capturedLog()->count(QStringLiteral("(ischwk) lan search err "));
}

// The devices on the LAN: after every probe each present device answers
// once, from this peer's own thread, in the order it was made present.
class Answerer
{
public:
    Answerer()
        : seen(probes()), worker([this] { run(); })
    {
    }
    ~Answerer()
    {
        stopping = true;
        worker.join();
    }
    void present(const WyvDevSrchUserData &record)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (WyvDevSrchUserData &r : devices) {
            if (std::strcmp(r.serialNo, record.serialNo) == 0) {
                r = record;
                return;
            }
        }
        devices.push_back(record);
    }
    void silence(const QString &sn)
    {
        std::lock_guard<std::mutex> lock(mutex);
        devices.erase(std::remove_if(devices.begin(), devices.end(),
                                     [&](const WyvDevSrchUserData &r) { return QString(r.serialNo) == sn; }),
                      devices.end());
    }

private:
    void run()
    {
        while (!stopping) {
            if (!ostrel::testsupport::waitUntil([&] { return stopping || probes() > seen; })) {
                continue;
            }
            seen = probes();
            std::vector<WyvDevSrchUserData> now;
            {
                std::lock_guard<std::mutex> lock(mutex);
                now = devices;
            }
            for (WyvDevSrchUserData &r : now) {
                r.foundAt = WyvTickCount::now();
                emit WyvLanNetSDK::Instance()->sig_deviceSrched(r);
            }
        }
    }

    std::mutex mutex;
    std::vector<WyvDevSrchUserData> devices;
    std::atomic<bool> stopping{false};
    int seen;
    std::thread worker;
};

class SearchWorkerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        capturedLog();
        AppData::SearchOnceDelay = 200;
        AppData::SearchInterval = 500;
        AppData::SearchLostTimeout = 1500;
        AppData::LoginMethod = 0;
        AppData::EnableFactoryTest = 0;
        AppData::CheckFwToolVersion = 1;
        AppData::loadAccounts();
        setAutoSearch(true);
        ostrel_test::clearDeviceTables();
    }
    void TearDown() override
    {
        worker.stop();
        ostrel_test::clearDeviceTables(kSerials);
        AppData::EnableFactoryTest = 0;
        AppData::LoginMethod = 0;
    }
    static void setAutoSearch(bool on)
    {
        SystemConfig config = AppData::systemConfig();
        config.basic.EnableAutoSearch = on;
        AppData::setSystemConfig(config);
    }
    void startWorker()
    {
        worker.start();
        ASSERT_TRUE(waitUntilPumping([&] { return worker.running.load(); }));
    }
    // One evaluation of the answers given, driven through the worker's steps.
    void evaluate(const QList<WyvDevSrchUserData> &answers, bool once)
    {
        const quint64 cycle = worker.openAnswerSet();
        for (const WyvDevSrchUserData &r : answers) {
            worker.storeAnswer(r);
        }
        worker.handleSearchResult(cycle, once);
    }
    static QSharedPointer<WyvNetDevice> addedDevice(const WyvDevSrchUserData &record, DevListIndex index)
    {
        auto dev = QSharedPointer<WyvNetDevice>::create(WyvLanP2PCmdProto(record.cmdProtocol), 1, 2);
        dev->setUserData(record);
        IPCHelper::insertDeviceToHash(index, dev);
        return dev;
    }

    const QStringList kSerials = {"SN-A", "SN-B", "SN-C", "SN-D", "SN-X"};
    SettingsFile settings{"default_device_password = 482913\nfactory_test_user = tester01\n"
                          "factory_test_password = 0123456789abcdef\n"};
    IpcSignalRecorder recorder;
    IPCSearchWorker worker;
};

TEST_F(SearchWorkerTest, NewDevicesAreAnnouncedByRunTimeLargestFirstAndEqualOnesInTheirOrder)
{
    struct Case {
        QList<uint64_t> runTimes;
        QStringList announced;
    };
    const Case cases[] = {
        {{50, 3000, 700}, {"SN-B", "SN-C", "SN-A"}},
        {{7, 7, 7}, {"SN-A", "SN-B", "SN-C"}},
        {{7, 9, 7}, {"SN-B", "SN-A", "SN-C"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.announced.join(QLatin1Char(',')).toStdString());
        recorder.searched.clear();
        {
            Answerer lan;
            for (int i = 0; i < 3; ++i) {
                lan.present(answer(kSerials[i], QStringLiteral("10.0.0.%1").arg(i + 1), c.runTimes[i]));
            }
            startWorker();
            ASSERT_TRUE(waitUntilPumping([&] { return recorder.searched.size() >= 3; }));
            EXPECT_EQ(recorder.searched, c.announced);
            worker.stop();
        }
        ostrel_test::clearDeviceTables(kSerials);
    }
}

TEST_F(SearchWorkerTest, PeriodicCyclesKeepAnAnsweringDeviceAndLoseASilentOneAfterTheLossAge)
{
    Answerer lan;
    lan.present(answer("SN-A", "10.0.0.1"));
    lan.present(answer("SN-B", "10.0.0.2"));
    startWorker();
    ASSERT_TRUE(waitUntilPumping([&] { return recorder.searched.size() == 2; }));
    lan.silence("SN-B");
    ASSERT_TRUE(waitUntilPumping([&] { return recorder.lost.contains("SN-B"); }));
    EXPECT_EQ(capturedLog()->count("(ischwk) [SN-B][10.0.0.2] search timeout", Logger::Warning), 1);
    EXPECT_FALSE(IPCHelper::getDevice(DEV_LIST_SEARCHED, "SN-B"));
    EXPECT_TRUE(IPCHelper::getDevice(DEV_LIST_SEARCHED, "SN-A"));
    EXPECT_FALSE(recorder.lost.contains("SN-A"));
    EXPECT_TRUE(recorder.removed.isEmpty());  // a local login
    EXPECT_EQ(recorder.searched, QStringList({"SN-A", "SN-B"}));
}

TEST_F(SearchWorkerTest, AutoSearchOffProbesOnlyWhenAskedAndOnceModeLosesAtTheFirstCycleWithoutTheAnswer)
{
    setAutoSearch(false);
    Answerer lan;
    lan.present(answer("SN-A", "10.0.0.1"));
    const int before = probes();
    startWorker();
    ASSERT_TRUE(QMetaObject::invokeMethod(&worker, "doLanSearchOnce"));
    ASSERT_TRUE(waitUntilPumping([&] { return recorder.searched == QStringList{"SN-A"}; }));
    // Further once cycles, each seen by its evaluation, long past the
    // moment an automatic first cycle would have run.
    AppData::EnableFactoryTest = 1;
    for (int i = 0; i < 8; ++i) {
        const int marks = recorder.commandCount(CMD_LAN_SET_FACTORY_TEST, "SN-A");
        ASSERT_TRUE(QMetaObject::invokeMethod(&worker, "doLanSearchOnce"));
        ASSERT_TRUE(waitUntilPumping(
            [&] { return recorder.commandCount(CMD_LAN_SET_FACTORY_TEST, "SN-A") > marks; }));
    }
    AppData::EnableFactoryTest = 0;
    EXPECT_EQ(probes() - before, 9);
    EXPECT_TRUE(recorder.lost.isEmpty());

    lan.silence("SN-A");
    ASSERT_TRUE(QMetaObject::invokeMethod(&worker, "doLanSearchOnce"));
    ASSERT_TRUE(waitUntilPumping([&] { return recorder.lost == QStringList{"SN-A"}; }));
    EXPECT_EQ(probes() - before, 10);
    EXPECT_FALSE(IPCHelper::getDevice(DEV_LIST_SEARCHED, "SN-A"));
}

TEST_F(SearchWorkerTest, OverlappingCyclesJudgeLossByTheirOwnAnswers)
{
    struct Case {
        const char *name;
        bool firstOnce;
    };
    for (const Case &c : {Case{"periodic then once", false}, Case{"two once cycles", true}}) {
        SCOPED_TRACE(c.name);
        recorder.lost.clear();
        evaluate({answer("SN-A", "10.0.0.1")}, true);
        ASSERT_TRUE(IPCHelper::getDevice(DEV_LIST_SEARCHED, "SN-A"));
        // The device answers in the first window; the second cycle opens,
        // the first is evaluated, then the device answers the second probe.
        const quint64 first = worker.openAnswerSet();
        worker.storeAnswer(answer("SN-A", "10.0.0.1"));
        const quint64 second = worker.openAnswerSet();
        worker.handleSearchResult(first, c.firstOnce);
        worker.storeAnswer(answer("SN-A", "10.0.0.1"));
        worker.handleSearchResult(second, true);
        QCoreApplication::processEvents();
        EXPECT_TRUE(IPCHelper::getDevice(DEV_LIST_SEARCHED, "SN-A"));
        EXPECT_TRUE(recorder.lost.isEmpty());
        // A cycle that heard nothing of it does lose it.
        evaluate({}, true);
        QCoreApplication::processEvents();
        EXPECT_EQ(recorder.lost, QStringList{"SN-A"});
        ostrel_test::clearDeviceTables(kSerials);
    }
}

TEST_F(SearchWorkerTest, LossOfASearchedDeviceIsARemovalTooOnlyUnderAPlatformLogin)
{
    for (int login : {0, 1}) {
        SCOPED_TRACE(login);
        AppData::LoginMethod = login;
        recorder.lost.clear();
        recorder.removed.clear();
        evaluate({answer("SN-A", "10.0.0.1")}, true);
        evaluate({}, true);
        ASSERT_TRUE(waitUntilPumping([&] { return recorder.lost == QStringList{"SN-A"}; }));
        EXPECT_EQ(recorder.removed, login ? QStringList{"SN-A"} : QStringList{});
    }
}

TEST_F(SearchWorkerTest, FoundAgain)
{
    // Not added: lost, then found again as a new object, announced again.
    evaluate({answer("SN-A", "10.0.0.1")}, true);
    const auto first = IPCHelper::getDevice(DEV_LIST_SEARCHED, "SN-A");
    ASSERT_TRUE(first);
    evaluate({}, true);
    evaluate({answer("SN-A", "10.0.0.1")}, true);
    const auto second = IPCHelper::getDevice(DEV_LIST_SEARCHED, "SN-A");
    ASSERT_TRUE(second);
    EXPECT_NE(first.data(), second.data());
    ASSERT_TRUE(waitUntilPumping([&] { return recorder.searched.size() == 2; }));
    EXPECT_EQ(recorder.searched, QStringList({"SN-A", "SN-A"}));

    // Added and not in the results: the added object itself goes there,
    // with the answer's record, not announced.
    const auto added = addedDevice(answer("SN-B", "10.0.0.2"), DEV_LIST_ADDED);
    evaluate({answer("SN-B", "10.0.0.9")}, true);
    EXPECT_EQ(IPCHelper::getDevice(DEV_LIST_SEARCHED, "SN-B").data(), added.data());
    EXPECT_EQ(QString(added->getUserData().address), "10.0.0.9");
    EXPECT_TRUE(added->isLan());
    evaluate({answer("SN-A", "10.0.0.1")}, true);  // SN-B silent: lost from the results only
    EXPECT_FALSE(IPCHelper::getDevice(DEV_LIST_SEARCHED, "SN-B"));
    evaluate({answer("SN-B", "10.0.0.9")}, true);
    EXPECT_EQ(IPCHelper::getDevice(DEV_LIST_SEARCHED, "SN-B").data(), added.data());
    EXPECT_EQ(IPCHelper::getDevice(DEV_LIST_ADDED, "SN-B").data(), added.data());

    // Added by address: moves to the added devices, marked as on the LAN.
    const auto manual = addedDevice(answer("SN-C", "10.0.0.3"), DEV_LIST_MANUAL);
    evaluate({answer("SN-C", "10.0.0.3")}, true);
    EXPECT_FALSE(IPCHelper::getDevice(DEV_LIST_MANUAL, "SN-C"));
    EXPECT_EQ(IPCHelper::getDevice(DEV_LIST_ADDED, "SN-C").data(), manual.data());
    EXPECT_TRUE(manual->isLan());

    QCoreApplication::processEvents();
    EXPECT_FALSE(recorder.searched.contains("SN-B"));
    EXPECT_FALSE(recorder.searched.contains("SN-C"));
}

TEST_F(SearchWorkerTest, AnAddressAliasFollowsTheAddressAndAChosenNameStays)
{
    struct Case {
        QString alias;
        QString expected;
        bool signalled;
    };
    const Case cases[] = {
        {"192.168.1.10", "192.168.1.20", true},
        {"Gate", "Gate", false},
        {"", "192.168.1.20", true},
        {"192.168.1.20", "192.168.1.20", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.alias.toStdString());
        recorder.renamed.clear();
        evaluate({answer("SN-A", "192.168.1.10")}, true);
        const auto dev = IPCHelper::getDevice(DEV_LIST_SEARCHED, "SN-A");
        ASSERT_TRUE(dev);
        dev->setAlias(c.alias);
        evaluate({answer("SN-A", "192.168.1.20")}, true);
        EXPECT_EQ(dev->getAlias(), c.expected);
        const QStringList expected = c.signalled ? QStringList{"SN-A=192.168.1.20"} : QStringList{};
        ASSERT_TRUE(waitUntilPumping([&] { return recorder.renamed.size() >= expected.size(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(recorder.renamed, expected);
        ostrel_test::clearDeviceTables(kSerials);
    }
}

TEST_F(SearchWorkerTest, AProtocolChangeOfAnAddedDeviceMakesANewObjectWithTheOldAccountAndGroup)
{
    for (bool inResults : {true, false}) {
        SCOPED_TRACE(inResults);
        recorder.commands.clear();
        recorder.protocol.clear();
        const auto old = addedDevice(answer("SN-A", "10.0.0.1", 0, kDrevikSet), DEV_LIST_ADDED);
        old->setAlias("Gate");
        old->setGroupName("Hall");
        old->setUserName("operator");
        old->setPassword("s3cret-7");
        if (inResults) {
            IPCHelper::insertDeviceToHash(DEV_LIST_SEARCHED, old);
        }
        evaluate({answer("SN-A", "10.0.0.1", 0, kTolvanSet)}, true);

        const auto now = IPCHelper::getDevice(DEV_LIST_ADDED, "SN-A");
        ASSERT_TRUE(now);
        EXPECT_NE(now.data(), old.data());
        EXPECT_EQ(IPCHelper::getDevice(DEV_LIST_SEARCHED, "SN-A").data(), now.data());
        EXPECT_EQ(now->getCmdProtocol(), ProtoTolvan);
        EXPECT_EQ(now->getAlias(), "Gate");
        EXPECT_EQ(now->getGroupName(), "Hall");
        EXPECT_EQ(now->getUserName(), "operator");
        EXPECT_EQ(now->getPassword(), "s3cret-7");
        EXPECT_EQ(IPCHelper::getLostDevice("SN-A").data(), old.data());
        ASSERT_TRUE(waitUntilPumping([&] { return !recorder.protocol.isEmpty(); }));
        EXPECT_EQ(recorder.protocol, QStringList{"SN-A"});
        EXPECT_EQ(recorder.commandCount(CMD_DELETE_LOST_IPC, "SN-A"), 1);
        EXPECT_EQ(capturedLog()->count("(ischwk) 10.0.0.1 protocol changed(16)", Logger::Warning),
                  inResults ? 1 : 2);
        ostrel_test::clearDeviceTables(kSerials);
    }
}

TEST_F(SearchWorkerTest, ANewerProtocolVersionIsReportedOnce)
{
    int notices = 0;
    QObject receiver;
    QObject::connect(AppEvent::Instance(), &AppEvent::sig_mismatchFwToolVersion, &receiver, [&] { ++notices; },
                     Qt::QueuedConnection);
    const int library = WyvLanNetSDK::Instance()->getMIRVPVersion();
    WyvDevSrchUserData a = answer("SN-A", "10.0.0.1", 5);
    WyvDevSrchUserData b = answer("SN-B", "10.0.0.2", 1);
    a.mirvpVersion = library + 1;
    b.mirvpVersion = library + 0x10000;
    Answerer lan;
    lan.present(a);
    lan.present(b);
    startWorker();
    ASSERT_TRUE(waitUntilPumping([&] { return recorder.searched.size() == 2; }));
    EXPECT_EQ(AppData::CheckFwToolVersion.load(), 0);
    EXPECT_EQ(notices, 1);
}

TEST_F(SearchWorkerTest, ANewDeviceGetsTheDefaultOrTheFactoryTestAccountWhereItHasNone)
{
    struct Case {
        int factoryTest;
        int protocolSet;
        QString presetUser;
        QString user;
        QString password;
    };
    const Case cases[] = {
        {0, kDrevikSet, "", "admin", "482913"},
        {0, kTolvanSet, "", "admin", "482913"},
        {1, kTolvanSet, "", "tester01", "0123456789abcdef"},
        {1, kDrevikSet, "", "admin", "482913"},
        {1, kTolvanSet, "keeper", "keeper", "0123456789abcdef"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.factoryTest * 1000 + c.protocolSet);
        AppData::EnableFactoryTest = c.factoryTest;
        const WyvDevSrchUserData record = answer("SN-A", "10.0.0.1", 0, c.protocolSet);
        auto dev = QSharedPointer<WyvNetDevice>::create(WyvLanP2PCmdProto(record.cmdProtocol), 1, 2);
        dev->setUserData(record);
        dev->setUserName(c.presetUser);
        worker.initNewDeviceLoginUserPassword(dev);
        EXPECT_EQ(dev->getUserName(), c.user);
        EXPECT_EQ(dev->getPassword(), c.password);
    }
    worker.initNewDeviceLoginUserPassword({});
    EXPECT_EQ(capturedLog()->count("(ischwk) dev is null", Logger::Error), 1);

    // Through a cycle: the answer's protocol set decides.
    AppData::EnableFactoryTest = 1;
    evaluate({answer("SN-A", "10.0.0.1", 0, kDrevikSet), answer("SN-B", "10.0.0.2", 0, kTolvanSet)}, true);
    EXPECT_EQ(IPCHelper::getDevice(DEV_LIST_SEARCHED, "SN-A")->getPassword(), "482913");
    EXPECT_EQ(IPCHelper::getDevice(DEV_LIST_SEARCHED, "SN-B")->getUserName(), "tester01");
}

TEST_F(SearchWorkerTest, FactoryTestModeAsksEveryCycleUntilTheAnswerCarriesTheFlag)
{
    AppData::EnableFactoryTest = 1;
    Answerer lan;
    lan.present(answer("SN-A", "10.0.0.1"));
    lan.present(answer("SN-B", "10.0.0.2"));
    startWorker();
    ASSERT_TRUE(waitUntilPumping([&] { return recorder.commandCount(CMD_LAN_SET_FACTORY_TEST, "SN-A") >= 2; }));
    for (const auto &c : recorder.commands) {
        if (c.cmd == CMD_LAN_SET_FACTORY_TEST) {
            EXPECT_TRUE(c.var2.toBool());
        }
    }
    WyvDevSrchUserData flagged = answer("SN-A", "10.0.0.1");
    flagged.factoryTestMode = 1;
    lan.present(flagged);
    const int a = recorder.commandCount(CMD_LAN_SET_FACTORY_TEST, "SN-A");
    const int b = recorder.commandCount(CMD_LAN_SET_FACTORY_TEST, "SN-B");
    ASSERT_TRUE(waitUntilPumping([&] { return recorder.commandCount(CMD_LAN_SET_FACTORY_TEST, "SN-B") >= b + 3; }));
    // At most the cycle that was already open when the flag came.
    EXPECT_LE(recorder.commandCount(CMD_LAN_SET_FACTORY_TEST, "SN-A"), a + 1);
}

TEST_F(SearchWorkerTest, AnswersThatWouldSizeTheDeviceObjectAreDropped)
{
    struct Bad {
        QString sn;
        int channels;
        int streams;
    };
    const Bad bad[] = {{"", 1, 2}, {"SN-B", 0, 2}, {"SN-C", 1000000, 2}, {"SN-X", 1, 0}, {"SN-D", 1, 129}};
    Answerer lan;
    for (const Bad &b : bad) {
        WyvDevSrchUserData r = answer(b.sn, "10.0.0.5");
        r.channelNum = b.channels;
        r.streamCount = b.streams;
        lan.present(r);
    }
    WyvDevSrchUserData odd = answer("SN-A", "not-an-address", 1);
    odd.channelNum = 128;
    odd.streamCount = 128;
    lan.present(odd);
    startWorker();
    ASSERT_TRUE(waitUntilPumping([&] { return recorder.searched.size() == 1; }));
    EXPECT_EQ(recorder.searched, QStringList{"SN-A"});
    EXPECT_EQ(IPCHelper::getDeviceHash(DEV_LIST_SEARCHED).keys(), QStringList{"SN-A"});
    EXPECT_EQ(IPCHelper::getDevice(DEV_LIST_SEARCHED, "SN-A")->getAlias(), "not-an-address");
    EXPECT_GE(capturedLog()->count("answer without serial number dropped", Logger::Warning), 1);
    EXPECT_GE(capturedLog()->count("[SN-C][10.0.0.5] answer with 1000000 channels", Logger::Warning), 1);
}

}  // namespace
