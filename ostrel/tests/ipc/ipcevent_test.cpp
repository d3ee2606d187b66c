// The device command hub: its signals in meta-object order (the shorter
// forms included), the records that cross threads in its variants, and a
// command nobody hears yet.

#include <gtest/gtest.h>

#include <iterator>

#include <QMetaMethod>
#include <QSignalSpy>
#include <QThread>

#include "core_base/devicerecords.h"
#include "core_common/wyvmessagepara.h"
#include "ipc/ipcevent.h"
#include "support/testapplication.h"
#include "testsupport/wait_qt.h"

TEST(IPCEvent, SignalsInMetaObjectOrder)
{
    const char *const expected[] = {
        "sig_sendCommand(DaemonCommand,QVariant,QVariant,QVariant)",
        "sig_sendCommand2(SetupCommand,QVariant,QVariant,QVariant)",
        "sig_cmdResult(QString,int,QString,bool)",
        "sig_cmdResult(QString,int,QString)",
        "sig_execCommandError()",
        "sig_sdCardInfo(int,int)",
        "sig_addGroup(QString)",
        "sig_deleteGroup(QString)",
        "sig_renameGroup(QString,QString)",
        "sig_switchDevGroup(QString,QString,QString)",
        "sig_deviceSearched(QString)",
        "sig_deviceLost(QString)",
        "sig_addDevice(QString,QString)",
        "sig_removeDevice(QString)",
        "sig_startPreviewAll()",
        "sig_stopPreviewAll(bool)",
        "sig_stopPreviewAll()",
        "sig_startPreviewGroup(QString)",
        "sig_stopPreviewGroup(QString,bool)",
        "sig_stopPreviewGroup(QString)",
        "sig_startPreviewDevice(QString,int,int)",
        "sig_stopPreviewDevice(QString,bool,bool)",
        "sig_stopPreviewDevice(QString,bool)",
        "sig_stopPreviewDevice(QString)",
        "sig_startRecordAll()",
        "sig_stopRecordAll()",
        "sig_startRecordGroup(QString)",
        "sig_stopRecordGroup(QString)",
        "sig_startRecord(QString)",
        "sig_stopRecord(QString)",
        "sig_updateRecordState(QString,bool)",
        "sig_startPatrolAll()",
        "sig_stopPatrolAll()",
        "sig_startPatrolGroup(QString)",
        "sig_startPatrol(QStringList)",
        "sig_stopPatrol()",
        "sig_deviceAlarm(QString,int,int)",
        "sig_addToRecordSchedule(QStringList)",
        "sig_deleteFromRecordSchedule(QStringList)",
        "sig_recordScheduleStarted()",
        "sig_recordScheduleStopped()",
        "sig_checkLocalUpgradeFileResult(QString,bool)",
        "sig_upgradeAbort()",
        "sig_upgradeDone(QString,bool)",
        "sig_queryLatestFwInfoResult(bool)",
        "sig_deviceReconnect(QString)",
        "sig_removeFromReconnectTimer(QString)",
        "sig_deviceNameChanged(QString,QString)",
        "sig_deviceProtocolChanged(QString)",
        "sig_updateDevicesStatus()",
        "sig_deviceStatusChaned(QString)",
        "sig_devicePreviewChanged(QString)",
        "sig_releaseAudioDevice(QString)",
        "sig_vodQueryMonth(QString,uint,int,int,int)",
        "sig_vodQueryDay(QString,uint,QVariant)",
    };
    static_assert(std::size(expected) == 55, "the hub has 55 signals");
    const QMetaObject &meta = IPCEvent::staticMetaObject;
    QStringList found;
    int others = 0;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() == QMetaMethod::Signal) {
            found << QString::fromLatin1(method.methodSignature());
        } else {
            ++others;
        }
    }
    ASSERT_EQ(found.size(), int(std::size(expected)));
    for (int i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found.at(i).toStdString(), expected[i]) << "signal " << i;
    }
    EXPECT_EQ(others, 0);
}

TEST(IPCEvent, TheShorterFormsCarryTheDefaults)
{
    IPCEvent *hub = IPCEvent::Instance();
    QSignalSpy results(hub, QOverload<QString, int, QString, bool>::of(&IPCEvent::sig_cmdResult));
    QSignalSpy stopAll(hub, QOverload<bool>::of(&IPCEvent::sig_stopPreviewAll));
    QSignalSpy stopGroup(hub, QOverload<QString, bool>::of(&IPCEvent::sig_stopPreviewGroup));
    QSignalSpy stopDevice(hub, QOverload<QString, bool, bool>::of(&IPCEvent::sig_stopPreviewDevice));
    emit hub->sig_cmdResult(QStringLiteral("SN1"), 0, QStringLiteral("ok"));
    emit hub->sig_stopPreviewAll();
    emit hub->sig_stopPreviewGroup(QStringLiteral("G"));
    emit hub->sig_stopPreviewDevice(QStringLiteral("SN1"));
    emit hub->sig_stopPreviewDevice(QStringLiteral("SN2"), false);
    ASSERT_EQ(results.size(), 1);
    EXPECT_FALSE(results.at(0).at(3).toBool());  // popup
    ASSERT_EQ(stopAll.size(), 1);
    EXPECT_TRUE(stopAll.at(0).at(0).toBool());  // clearDb
    ASSERT_EQ(stopGroup.size(), 1);
    EXPECT_TRUE(stopGroup.at(0).at(1).toBool());  // removeCompletely
    ASSERT_EQ(stopDevice.size(), 2);
    EXPECT_TRUE(stopDevice.at(0).at(1).toBool());
    EXPECT_TRUE(stopDevice.at(0).at(2).toBool());  // removePatrol
    EXPECT_FALSE(stopDevice.at(1).at(1).toBool());
    EXPECT_TRUE(stopDevice.at(1).at(2).toBool());
}

namespace {

// Lives on a thread of its own and keeps what the queued commands carried.
class CommandSink : public QObject
{
public:
    void onCommand(DaemonCommand cmd, const QVariant &a, const QVariant &b, const QVariant &c)
    {
        std::lock_guard<std::mutex> lock(mutex);
        daemon.push_back(cmd);
        values << a << b << c;
        threads.push_back(QThread::currentThread());
    }
    void onCommand2(SetupCommand cmd, const QVariant &a, const QVariant &b, const QVariant &c)
    {
        std::lock_guard<std::mutex> lock(mutex);
        setup.push_back(cmd);
        values << a << b << c;
        threads.push_back(QThread::currentThread());
    }
    size_t received()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return daemon.size() + setup.size();
    }

    std::mutex mutex;
    std::vector<DaemonCommand> daemon;
    std::vector<SetupCommand> setup;
    QVariantList values;
    std::vector<QThread *> threads;
};

}  // namespace

TEST(IPCEvent, CommandsAndRecordsCrossAQueuedConnectionIntact)
{
    IPCEvent *hub = IPCEvent::Instance();
    QThread worker;
    CommandSink sink;
    sink.moveToThread(&worker);
    worker.start();
    QObject::connect(hub, &IPCEvent::sig_sendCommand, &sink, &CommandSink::onCommand, Qt::QueuedConnection);
    QObject::connect(hub, &IPCEvent::sig_sendCommand2, &sink, &CommandSink::onCommand2, Qt::QueuedConnection);

    WyvNetPara net;
    net.dhcp = 1;
    net.ip = 0xC0A80114;
    net.submask = 0xFFFFFF00;
    net.gateway = 0xC0A80101;
    net.dns = 0x08080808;
    net.lockDefault = 1;
    WyvDevSrchUserData record;
    qstrncpy(record.serialNo, "SN-RECORD", sizeof record.serialNo);
    qstrncpy(record.address, "10.0.0.9", sizeof record.address);
    record.channelNum = 4;
    record.deviceRunTime = 0x1122334455667788ull;

    emit hub->sig_sendCommand(CMD_VOD_QUERY_DAY, QStringLiteral("SN-A"), 0, QVariant::fromValue(record));
    emit hub->sig_sendCommand2(CMD_SET_NET, QStringLiteral("SN-B"), QVariant::fromValue(net), QVariant());
    ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return sink.received() == 2; }));
    worker.quit();
    worker.wait();
    QObject::disconnect(hub, nullptr, &sink, nullptr);

    ASSERT_EQ(sink.daemon, std::vector<DaemonCommand>{CMD_VOD_QUERY_DAY});
    ASSERT_EQ(sink.setup, std::vector<SetupCommand>{CMD_SET_NET});
    for (QThread *thread : sink.threads) {
        EXPECT_EQ(thread, &worker);
    }
    ASSERT_EQ(sink.values.size(), 6);
    EXPECT_EQ(sink.values.at(0).toString(), QStringLiteral("SN-A"));
    const auto got = sink.values.at(2).value<WyvDevSrchUserData>();
    EXPECT_STREQ(got.serialNo, "SN-RECORD");
    EXPECT_STREQ(got.address, "10.0.0.9");
    EXPECT_EQ(got.channelNum, 4);
    EXPECT_EQ(got.deviceRunTime, 0x1122334455667788ull);
    EXPECT_EQ(sink.values.at(3).toString(), QStringLiteral("SN-B"));
    ASSERT_TRUE(sink.values.at(4).canConvert<WyvNetPara>());
    const auto gotNet = sink.values.at(4).value<WyvNetPara>();
    EXPECT_EQ(gotNet.dhcp, 1);
    EXPECT_EQ(gotNet.ip, 0xC0A80114u);
    EXPECT_EQ(gotNet.submask, 0xFFFFFF00u);
    EXPECT_EQ(gotNet.gateway, 0xC0A80101u);
    EXPECT_EQ(gotNet.dns, 0x08080808u);
    EXPECT_EQ(gotNet.lockDefault, 1);
}

TEST(IPCEvent, TheTypesAreRegisteredUnderTheirNames)
{
    IPCEvent::Instance();
    for (const char *name : {"DaemonCommand", "SetupCommand", "WyvNetPara", "WyvDevSrchUserData"}) {
        EXPECT_NE(QMetaType::type(name), int(QMetaType::UnknownType)) << name;
    }
}

TEST(IPCEvent, ACommandBeforeAnyReceiverIsLost)
{
    IPCEvent *hub = IPCEvent::Instance();
    emit hub->sig_sendCommand(CMD_CONNECT, QStringLiteral("SN-EARLY"), QVariant(), QVariant());
    CommandSink sink;
    QObject::connect(hub, &IPCEvent::sig_sendCommand, &sink, &CommandSink::onCommand, Qt::QueuedConnection);
    // A marker sent after the connection: once it arrived, anything queued
    // before it would have arrived too.
    emit hub->sig_sendCommand(CMD_DISCONNECT, QStringLiteral("SN-MARK"), QVariant(), QVariant());
    ASSERT_TRUE(ostrel::testsupport::waitUntilPumping([&] { return sink.received() >= 1; }));
    QObject::disconnect(hub, nullptr, &sink, nullptr);
    ASSERT_EQ(sink.daemon, std::vector<DaemonCommand>{CMD_DISCONNECT});
    EXPECT_EQ(sink.values.at(0).toString(), QStringLiteral("SN-MARK"));
}
