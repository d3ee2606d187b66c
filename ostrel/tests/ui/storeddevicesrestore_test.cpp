// The restore of the previous run from a real per-user database: what is
// announced on IPCEvent and in which order, the device handles rebuilt from
// the rows, the delayed live cells and patrol (run through the delay seam,
// whose delays are read back), the factory-test account, and the rows that
// must be cut, defaulted or left out.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <utility>
#include <vector>

#include "app/appdata.h"
#include "core_facade/wyvnetdevice.h"
#include "db/userdbv2.h"
#include "ipc/ipcevent.h"
#include "ipc/ipchelper.h"
#include "support/ipcsignalrecorder.h"
#include "support/qtprinters.h"
#include "support/settingsfile.h"
#include "support/testaccounts.h"
#include "support/signalrecorder.h"
#include "support/testapplication.h"
#include "ui/frmvideosystem/storeddevicesrestore.h"

using ostrel_test::SignalRecorder;

namespace {

struct Delayed {
    int delayMs;
    std::function<void()> action;
};

DbDevice storedRow(const QString &sn, const QString &type, int protocol, const QString &group = QString())
{
    DbDevice row;
    row.basic.SN = sn;
    row.basic.DeviceName = QStringLiteral("cam ") + sn;
    row.basic.IPAddress = QStringLiteral("192.168.7.21");
    row.basic.NetMask = QStringLiteral("255.255.255.0");
    row.basic.Gateway = QStringLiteral("192.168.7.1");
    row.basic.DNS = QStringLiteral("192.168.7.2");
    row.basic.Type = type;
    row.basic.DeviceGroup = group;
    row.basic.Model = QStringLiteral("MODEL-") + sn;
    row.basic.ModelFixed = QStringLiteral("FIXED-") + sn;
    row.basic.ID = QStringLiteral("cloud-") + sn;
    row.basic.Version = QStringLiteral("V5.1.2");
    row.basic.UserName = QStringLiteral("viewer");
    row.basic.Password = QStringLiteral("row-pass");
    row.advanced.ProtocolSet = 0x97;
    row.advanced.MIRVPVersion = 0x20003;
    row.advanced.LanSrv = 8;
    row.advanced.LensCount = 2;
    row.advanced.ChannelCount = 2;
    row.advanced.StreamCount = 3;
    row.advanced.NetSdkProto = protocol;
    row.advanced.P2PType = 5;
    return row;
}

QString fieldText(const char *field, size_t size)
{
    return QString::fromUtf8(field, int(qstrnlen(field, uint(size))));
}

class StoredDevicesRestoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ostrel_test::loadTestAccounts();
        AppData::LoginMethod = 0;
        AppData::EnableFactoryTest = 0;
        AppData::setPatrolPara({});
        AppData::setRecordSchedule({});
        ostrel_test::clearDeviceTables();
        ASSERT_TRUE(db->open(dir.filePath(QStringLiteral("user_admin.db"))));
    }

    void TearDown() override
    {
        ostrel_test::clearDeviceTables();
        db->close();
        AppData::LoginMethod = 0;
        AppData::EnableFactoryTest = 0;
        AppData::setPatrolPara({});
        AppData::setRecordSchedule({});
    }

    // Groups go to the file and, as the start-up does, to the process list.
    void seedGroups(const QStringList &names)
    {
        for (const QString &name : names) {
            ASSERT_TRUE(db->addGroup({name, {}}));
        }
        QList<GroupPara> groups;
        ASSERT_TRUE(db->getGroups(groups));
        AppData::setGroups(groups);
    }

    void seed(const DbDevice &row) { ASSERT_TRUE(db->addDevice(row)); }

    // Runs the restore; the delayed actions are kept, not run.
    void restore()
    {
        StoredDevicesRestore unit([this](int delayMs, std::function<void()> action) {
            delayed.push_back({delayMs, std::move(action)});
        });
        unit.run();
    }

    void runDelayed()
    {
        for (const Delayed &d : delayed) {
            d.action();
        }
    }

    std::vector<int> delays() const
    {
        std::vector<int> ms;
        for (const Delayed &d : delayed) {
            ms.push_back(d.delayMs);
        }
        return ms;
    }

    // Each emission as "name(arg,arg)".
    QStringList heard() const
    {
        QStringList lines;
        for (const ostrel_test::Emission &e : hub.emissions()) {
            QStringList args;
            for (const QVariant &arg : e.args) {
                args << (arg.type() == QVariant::StringList ? arg.toStringList().join(QLatin1Char('+'))
                                                            : arg.toString());
            }
            lines << QString::fromLatin1(e.signal) + QLatin1Char('(') + args.join(QLatin1Char(',')) + QLatin1Char(')');
        }
        return lines;
    }

    QTemporaryDir dir;
    UserDBV2 *db = UserDBV2::Instance();
    SignalRecorder hub{IPCEvent::Instance()};
    std::vector<Delayed> delayed;
};

TEST_F(StoredDevicesRestoreTest, GroupsThenDevicesInRowOrderThenScheduleAndPatrol)
{
    seedGroups({QStringLiteral("Yard"), QStringLiteral("Gate")});
    DbDevice first = storedRow(QStringLiteral("SN-A"), QStringLiteral("NVR"), ProtoTolvan, QStringLiteral("Yard"));
    first.opState.InPreview = true;
    first.opState.PreviewWindowId = 63;
    first.opState.InRecordSchedule = true;
    DbDevice second = storedRow(QStringLiteral("SN-B"), QStringLiteral("IPC"), ProtoDrevik, QStringLiteral("Gate"));
    second.opState.InPreview = true;
    second.opState.PreviewWindowId = 64;
    DbDevice third = storedRow(QStringLiteral("SN-C"), QStringLiteral("IPC"), ProtoDrevik);
    third.opState.InPreview = true;
    third.opState.PreviewWindowId = 0;
    third.opState.InRecordSchedule = true;
    DbDevice fourth = storedRow(QStringLiteral("SN-D"), QStringLiteral("IPC"), ProtoDrevik, QStringLiteral("Gate"));
    fourth.opState.InPreview = true;
    fourth.opState.PreviewWindowId = -1;
    seed(first);
    seed(second);
    seed(third);
    seed(fourth);
    AppData::setPatrolPara({1, QString()});

    restore();

    const QString defaultGroup = IPCHelper::tr("Default");
    // The database's own group comes first, as it was stored first.
    EXPECT_EQ(heard(), QStringList({QStringLiteral("sig_addGroup(Default)"), QStringLiteral("sig_addGroup(Yard)"), QStringLiteral("sig_addGroup(Gate)"),
                                    QStringLiteral("sig_addDevice(Yard,SN-A)"), QStringLiteral("sig_addDevice(Gate,SN-B)"),
                                    QStringLiteral("sig_addDevice(%1,SN-C)").arg(defaultGroup),
                                    QStringLiteral("sig_addDevice(Gate,SN-D)"),
                                    QStringLiteral("sig_addToRecordSchedule(SN-A+SN-C)")}));
    // Two live cells (63 and 0; 64 and -1 are outside the grid) and the patrol.
    EXPECT_EQ(delays(), std::vector<int>({800, 800, 500}));
    EXPECT_EQ(IPCHelper::getDevices(DEV_LIST_ADDED).size(), 4);

    hub.clear();
    runDelayed();
    EXPECT_EQ(heard(), QStringList({QStringLiteral("sig_startPreviewDevice(SN-A,1,63)"),
                                    QStringLiteral("sig_startPreviewDevice(SN-C,1,0)"),
                                    QStringLiteral("sig_startPatrolAll()")}));
}

TEST_F(StoredDevicesRestoreTest, EachRowIsRebuiltIntoItsHandleAndSearchRecord)
{
    struct Case {
        const char *what;
        QString type;
        int protocol;
        uint32_t deviceType;
    };
    const Case cases[] = {
        {"an NVR", QStringLiteral("NVR"), ProtoTolvan, WyvDeviceTypeNvr},
        {"an IPC", QStringLiteral("IPC"), ProtoDrevik, WyvDeviceTypeIpc},
        {"an unknown type counts as IPC", QStringLiteral("DVR"), ProtoDrevik, WyvDeviceTypeIpc},
        {"a lower-case nvr is no NVR", QStringLiteral("nvr"), ProtoOnvif, WyvDeviceTypeIpc},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString sn = QStringLiteral("SN-%1").arg(++n);
        DbDevice row = storedRow(sn, c.type, c.protocol, QStringLiteral("Yard"));
        row.basic.Model = QString(40, QLatin1Char('M'));  // beyond its 32 bytes
        row.advanced.ProtocolSet = 0x80 + n;
        seed(row);
    }
    restore();

    n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString sn = QStringLiteral("SN-%1").arg(++n);
        const IPCHelper::DevicePtr dev = IPCHelper::getDevice(DEV_LIST_ADDED, sn);
        ASSERT_TRUE(dev);
        const WyvDevSrchUserData r = dev->getUserData();
        EXPECT_EQ(r.deviceType, c.deviceType);
        EXPECT_EQ(dev->serialNumber(), sn);
        EXPECT_EQ(int(dev->getCmdProtocol()), c.protocol);
        EXPECT_EQ(fieldText(r.address, sizeof r.address), QStringLiteral("192.168.7.21"));
        EXPECT_EQ(fieldText(r.submask, sizeof r.submask), QStringLiteral("255.255.255.0"));
        EXPECT_EQ(fieldText(r.gateway, sizeof r.gateway), QStringLiteral("192.168.7.1"));
        EXPECT_EQ(fieldText(r.dns, sizeof r.dns), QStringLiteral("192.168.7.2"));
        EXPECT_EQ(fieldText(r.deviceModel, sizeof r.deviceModel), QString(32, QLatin1Char('M')));
        EXPECT_EQ(fieldText(r.deviceModel2, sizeof r.deviceModel2), QStringLiteral("FIXED-") + sn);
        EXPECT_EQ(fieldText(r.cloudId, sizeof r.cloudId), QStringLiteral("cloud-") + sn);
        EXPECT_EQ(fieldText(r.softwareVersion, sizeof r.softwareVersion), QStringLiteral("V5.1.2"));
        EXPECT_EQ(r.netProtocolSet, 0x80 + n);
        EXPECT_EQ(r.mirvpVersion, 0x20003);
        EXPECT_EQ(r.searchSource, 8);
        EXPECT_EQ(r.lensCount, 2);
        EXPECT_EQ(r.channelNum, 2);
        EXPECT_EQ(r.streamCount, 3);
        EXPECT_EQ(r.cmdProtocol, c.protocol);
        EXPECT_EQ(r.p2pType, 5);
        EXPECT_TRUE(dev->isLan());
        EXPECT_EQ(dev->getUserName(), QStringLiteral("viewer"));
        EXPECT_EQ(dev->getPassword(), QStringLiteral("row-pass"));
        EXPECT_EQ(dev->getAlias(), QStringLiteral("cam ") + sn);
        EXPECT_EQ(dev->getGroupName(), QStringLiteral("Yard"));
    }
}

// The row keeps no port: an ONVIF camera is read at the settings' RTSP
// port, as discovery found it, whatever protocol value marks it ONVIF; the
// other protocols keep the record's own default.
TEST_F(StoredDevicesRestoreTest, AnOnvifCameraIsReadAtTheSettingsRtspPort)
{
    SettingsFile settings("onvif_rtsp_port = 18554\n");
    struct Case {
        const char *sn;
        int protocol;
        int port;
    };
    const Case cases[] = {
        {"SN-ONVIF", ProtoOnvif, 18554},
        {"SN-ONVIF7", 7, 18554},
        {"SN-DREVIK", ProtoDrevik, 554},
        {"SN-TOLVAN", ProtoTolvan, 554},
    };
    for (const Case &c : cases) {
        seed(storedRow(QString::fromLatin1(c.sn), QStringLiteral("IPC"), c.protocol));
    }
    restore();

    for (const Case &c : cases) {
        SCOPED_TRACE(c.sn);
        const IPCHelper::DevicePtr dev = IPCHelper::getDevice(DEV_LIST_ADDED, QString::fromLatin1(c.sn));
        ASSERT_TRUE(dev);
        EXPECT_EQ(dev->getUserData().rtspPort, c.port);
    }
    const QStringList urls = IPCHelper::getDevice(DEV_LIST_ADDED, QStringLiteral("SN-ONVIF"))->getRtspUrls();
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(urls[0], QStringLiteral("rtsp://viewer:row-pass@192.168.7.21:18554/media/chn/1"
                                      "?transportmode=unicast&profile=Profile_1"));
}

TEST_F(StoredDevicesRestoreTest, TheDefaultGroupIsTranslatedWhetherStoredOrMissing)
{
    const QString groups[] = {QString(), QStringLiteral("Default"), QStringLiteral("默认组")};
    int n = 0;
    for (const QString &group : groups) {
        seed(storedRow(QStringLiteral("SN-G%1").arg(++n), QStringLiteral("IPC"), ProtoDrevik, group));
    }
    restore();
    for (int i = 1; i <= n; ++i) {
        const IPCHelper::DevicePtr dev = IPCHelper::getDevice(DEV_LIST_ADDED, QStringLiteral("SN-G%1").arg(i));
        ASSERT_TRUE(dev);
        EXPECT_EQ(dev->getGroupName(), IPCHelper::tr("Default"));
    }
}

TEST_F(StoredDevicesRestoreTest, FactoryTestingGivesTolvanDevicesTheTestAccount)
{
    struct Case {
        const char *what;
        int factoryTest;
        int protocol;
        QString user;
        QString password;
    };
    const Case cases[] = {
        {"Tolvan under factory test", 1, ProtoTolvan, QStringLiteral("tester01"), QStringLiteral("0123456789abcdef")},
        {"Drevik under factory test", 1, ProtoDrevik, QStringLiteral("viewer"), QStringLiteral("row-pass")},
        {"Tolvan without factory test", 0, ProtoTolvan, QStringLiteral("viewer"), QStringLiteral("row-pass")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ostrel_test::clearDeviceTables();
        seed(storedRow(QStringLiteral("SN-F"), QStringLiteral("IPC"), c.protocol));
        AppData::EnableFactoryTest = c.factoryTest;
        restore();
        const IPCHelper::DevicePtr dev = IPCHelper::getDevice(DEV_LIST_ADDED, QStringLiteral("SN-F"));
        ASSERT_TRUE(dev);
        EXPECT_EQ(dev->getUserName(), c.user);
        EXPECT_EQ(dev->getPassword(), c.password);
        ASSERT_TRUE(db->deleteDevice(QStringLiteral("SN-F")));
    }
}

TEST_F(StoredDevicesRestoreTest, ScheduleStartAndPatrolFollowTheirRecords)
{
    struct Case {
        const char *what;
        bool scheduledDevice;
        bool started;
        PatrolPara patrol;
        QStringList expected;  // after the devices
        QStringList later;     // from the delayed actions
    };
    const Case cases[] = {
        {"nothing scheduled, not started, no patrol", false, false, {0, QString()}, {}, {}},
        {"started without a scheduled device", false, true, {0, QString()},
         {QStringLiteral("sig_recordScheduleStarted()")}, {}},
        {"a scheduled device and started", true, true, {0, QString()},
         {QStringLiteral("sig_addToRecordSchedule(SN-S)"), QStringLiteral("sig_recordScheduleStarted()")}, {}},
        {"patrol of all devices", false, false, {1, QStringLiteral("Yard")}, {},
         {QStringLiteral("sig_startPatrolAll()")}},
        {"patrol of one group", false, false, {2, QStringLiteral("Yard")}, {},
         {QStringLiteral("sig_startPatrolGroup(Yard)")}},
        {"an unknown patrol state", false, false, {3, QStringLiteral("Yard")}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ostrel_test::clearDeviceTables();
        DbDevice row = storedRow(QStringLiteral("SN-S"), QStringLiteral("IPC"), ProtoDrevik, QStringLiteral("Yard"));
        row.opState.InRecordSchedule = c.scheduledDevice;
        seed(row);
        RecordSchedule schedule;
        schedule.others.Started = c.started;
        AppData::setRecordSchedule(schedule);
        AppData::setPatrolPara(c.patrol);
        hub.clear();
        delayed.clear();

        restore();
        QStringList expected{QStringLiteral("sig_addDevice(Yard,SN-S)")};
        expected << c.expected;
        EXPECT_EQ(heard(), expected);
        EXPECT_EQ(delays(), std::vector<int>(size_t(c.later.size()), 500));
        hub.clear();
        runDelayed();
        EXPECT_EQ(heard(), c.later);
        ASSERT_TRUE(db->deleteDevice(QStringLiteral("SN-S")));
    }
}

TEST_F(StoredDevicesRestoreTest, RowsNoDeviceCanHaveAreLeftInTheFileAndTheRestGoesOn)
{
    struct Case {
        const char *sn;
        int channels;
        int streams;
    };
    const Case bad[] = {{"SN-Z0", 0, 2}, {"SN-Z1", 129, 2}, {"SN-Z2", 1, 0}, {"SN-Z3", 1, 100000}, {"SN-Z4", -5, 2}};
    for (const Case &c : bad) {
        DbDevice row = storedRow(QString::fromLatin1(c.sn), QStringLiteral("IPC"), ProtoDrevik, QStringLiteral("Yard"));
        row.advanced.ChannelCount = c.channels;
        row.advanced.StreamCount = c.streams;
        row.opState.InPreview = true;
        row.opState.PreviewWindowId = 3;
        seed(row);
    }
    seed(storedRow(QStringLiteral("SN-OK"), QStringLiteral("IPC"), ProtoDrevik, QStringLiteral("Yard")));

    restore();
    EXPECT_EQ(heard(), QStringList({QStringLiteral("sig_addDevice(Yard,SN-OK)")}));
    EXPECT_TRUE(delays().empty());
    QList<DbDevice> rows;
    ASSERT_TRUE(db->getDevices(rows));
    EXPECT_EQ(rows.size(), 6);
}

TEST_F(StoredDevicesRestoreTest, APlatformLoginRestoresNothing)
{
    seedGroups({QStringLiteral("Yard")});
    DbDevice row = storedRow(QStringLiteral("SN-P"), QStringLiteral("IPC"), ProtoDrevik, QStringLiteral("Yard"));
    row.opState.InPreview = true;
    row.opState.PreviewWindowId = 1;
    row.opState.InRecordSchedule = true;
    seed(row);
    RecordSchedule schedule;
    schedule.others.Started = true;
    AppData::setRecordSchedule(schedule);
    AppData::setPatrolPara({1, QString()});
    AppData::LoginMethod = 1;

    restore();
    EXPECT_TRUE(heard().isEmpty());
    EXPECT_TRUE(delays().empty());
    EXPECT_TRUE(IPCHelper::getDevices(DEV_LIST_ADDED).isEmpty());
}

}  // namespace
