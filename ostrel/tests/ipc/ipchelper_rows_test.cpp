// The device row cache of the device tables on a real per-user database
// file: what a row is made of, when a change reaches the file, what stays in memory,
// the platform login, and writes that fail. Writes are counted by triggers
// that a second connection puts on the device and group tables: each row
// the client inserts, updates or deletes counts one.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>

#include "app/appdata.h"
#include "db/userdbv2.h"
#include "ipc/ipchelper.h"
#include "support/devicehandles.h"
#include "support/qtprinters.h"
#include "support/testaccounts.h"
#include "support/sqlitefile.h"
#include "support/testapplication.h"
#include "tarvlog/captureappender.h"

using ostrel_test::DeviceFields;
using ostrel_test::makeDevice;

namespace {

class DeviceRows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ostrel_test::loadTestAccounts();
        AppData::LoginMethod = 0;
        ASSERT_TRUE(db->open(path()));
        file = std::make_unique<SqliteFile>(path());
        ASSERT_TRUE(file->exec(QStringLiteral("CREATE TABLE Writes (n INTEGER)")));
        ASSERT_TRUE(file->exec(QStringLiteral("INSERT INTO Writes VALUES (0)")));
        for (const char *table : {"DeviceTable", "GroupTable"}) {
            for (const char *op : {"INSERT", "UPDATE", "DELETE"}) {
                ASSERT_TRUE(file->exec(QStringLiteral("CREATE TRIGGER count_%1_%2 AFTER %2 ON %1 "
                                                      "BEGIN UPDATE Writes SET n = n + 1; END")
                                           .arg(QLatin1String(table), QLatin1String(op))));
            }
        }
        IPCHelper::getDbDevices();  // the cache now mirrors this empty file
        writes();
    }

    void TearDown() override
    {
        file.reset();
        db->close();
        AppData::LoginMethod = 0;
        AppData::setGroups({});
    }

    QString path() const { return dir.filePath(QStringLiteral("user_admin.db")); }

    // Rows the client wrote since the last call.
    int writes()
    {
        const int now = file->value(QStringLiteral("SELECT n FROM Writes")).toInt();
        const int made = now - lastVersion;
        lastVersion = now;
        return made;
    }

    QList<DbDevice> stored()
    {
        QList<DbDevice> rows;
        EXPECT_TRUE(db->getDevices(rows));
        return rows;
    }

    DbDevice storedRow(const QString &sn)
    {
        for (const DbDevice &row : stored()) {
            if (row.basic.SN == sn) {
                return row;
            }
        }
        ADD_FAILURE() << "no row " << sn.toStdString();
        return {};
    }

    static QStringList columnOf(const QList<QStringList> &rows)
    {
        QStringList values;
        for (const QStringList &row : rows) {
            values << row.value(0);
        }
        return values;
    }

    int lines(const QString &text, Logger::LogLevel level) { return log.capture().count(text, level); }

    QTemporaryDir dir;
    UserDBV2 *db = UserDBV2::Instance();
    std::unique_ptr<SqliteFile> file;
    int lastVersion = 0;
    ScopedLogCapture log{{QStringLiteral("main")}};
};

}  // namespace

TEST_F(DeviceRows, ARowIsMadeFromTheDeviceAndItsSearchRecord)
{
    auto dev = makeDevice({QStringLiteral("SN-ROW"), QStringLiteral("10.1.2.3"), QStringLiteral("Gate"),
                           QStringLiteral("Yard"), QStringLiteral("viewer"), QStringLiteral("s3cret")});
    WyvDevSrchUserData record = dev->getUserData();
    record.deviceType = WyvDeviceTypeNvr;
    qstrncpy(record.deviceModel2, "M2-FIXED", sizeof record.deviceModel2);
    qstrncpy(record.cloudId, "cloud-77", sizeof record.cloudId);
    qstrncpy(record.softwareVersion, "V5.6.7", sizeof record.softwareVersion);
    record.netProtocolSet = 151;
    record.mirvpVersion = 65538;
    record.searchSource = 8;
    record.lensCount = 2;
    record.channelNum = 4;
    record.streamCount = 8;
    record.p2pType = 3;
    dev->setUserData(record);

    IPCHelper::addDeviceToDb(dev);
    EXPECT_EQ(writes(), 1);
    const DbDevice row = storedRow(QStringLiteral("SN-ROW"));
    EXPECT_EQ(row.basic.DeviceName, QStringLiteral("Gate"));
    EXPECT_EQ(row.basic.IPAddress, QStringLiteral("10.1.2.3"));
    EXPECT_EQ(row.basic.NetMask, QStringLiteral("255.255.255.0"));
    EXPECT_EQ(row.basic.Gateway, QStringLiteral("192.168.1.1"));
    EXPECT_EQ(row.basic.Type, QStringLiteral("NVR"));
    EXPECT_EQ(row.basic.DeviceGroup, QStringLiteral("Yard"));
    EXPECT_EQ(row.basic.Model, QStringLiteral("M-SN-ROW"));
    EXPECT_EQ(row.basic.ModelFixed, QStringLiteral("M2-FIXED"));
    EXPECT_EQ(row.basic.ID, QStringLiteral("cloud-77"));
    EXPECT_EQ(row.basic.Version, QStringLiteral("V5.6.7"));
    EXPECT_EQ(row.basic.UserName, QStringLiteral("viewer"));
    EXPECT_EQ(row.basic.Password, QStringLiteral("s3cret"));
    EXPECT_EQ(row.advanced.ProtocolSet, 151);
    EXPECT_EQ(row.advanced.MIRVPVersion, 65538);
    EXPECT_EQ(row.advanced.LanSrv, 8);
    EXPECT_EQ(row.advanced.LensCount, 2);
    EXPECT_EQ(row.advanced.ChannelCount, 4);
    EXPECT_EQ(row.advanced.StreamCount, 8);
    EXPECT_EQ(row.advanced.NetSdkProto, int(dev->getCmdProtocol()));
    EXPECT_EQ(row.advanced.P2PType, 3);
    EXPECT_FALSE(row.opState.InPreview);
    EXPECT_FALSE(row.opState.InRecordSchedule);
    EXPECT_EQ(row.opState.PreviewWindowId, -1);
    // A camera is an IPC.
    IPCHelper::addDeviceToDb(makeDevice({QStringLiteral("SN-IPC")}));
    EXPECT_EQ(storedRow(QStringLiteral("SN-IPC")).basic.Type, QStringLiteral("IPC"));
}

TEST_F(DeviceRows, TheFactoryTestAccountIsStoredAsTheDefaultAccount)
{
    IPCHelper::addDeviceToDb(makeDevice({QStringLiteral("SN-FT"), {}, {}, {}, QStringLiteral("tester01"),
                                         QStringLiteral("0123456789abcdef")}));
    const DbDevice row = storedRow(QStringLiteral("SN-FT"));
    EXPECT_EQ(row.basic.UserName, QStringLiteral("admin"));
    EXPECT_EQ(row.basic.Password, QStringLiteral("482913"));
    EXPECT_EQ(file->value(QStringLiteral("SELECT count(*) FROM DeviceTable WHERE UserName = 'tester01'")),
              QStringLiteral("0"));
}

TEST_F(DeviceRows, AddingACachedDeviceAgainWritesNothing)
{
    auto dev = makeDevice({QStringLiteral("SN-TWICE"), {}, QStringLiteral("First")});
    IPCHelper::addDeviceToDb(dev);
    EXPECT_EQ(writes(), 1);
    dev->setAlias(QStringLiteral("Second"));
    IPCHelper::addDeviceToDb(dev);
    EXPECT_EQ(writes(), 0);
    EXPECT_EQ(storedRow(QStringLiteral("SN-TWICE")).basic.DeviceName, QStringLiteral("First"));
    IPCHelper::addDeviceToDb({});
    EXPECT_EQ(lines(QStringLiteral("(ihpr) dev is null"), Logger::Warning), 1);
}

TEST_F(DeviceRows, AnUpdateWritesOnlyWhatDiffers)
{
    auto dev = makeDevice({QStringLiteral("SN-UPD")});
    IPCHelper::addDeviceToDb(dev);
    IPCHelper::setDevicePreviewInDb(QStringLiteral("SN-UPD"), true, 5);
    writes();
    struct Case {
        const char *name;
        std::function<void()> change;
        bool written;
    };
    const Case cases[] = {
        {"nothing changed", [] {}, false},
        {"alias", [&] { dev->setAlias(QStringLiteral("Renamed")); }, true},
        {"the same alias again", [&] { dev->setAlias(QStringLiteral("Renamed")); }, false},
        {"password", [&] { dev->setPassword(QStringLiteral("new-pass")); }, true},
        {"group", [&] { dev->setGroupName(QStringLiteral("Hall")); }, true},
        {"address of the search record",
         [&] {
             auto r = dev->getUserData();
             qstrncpy(r.address, "10.9.9.9", sizeof r.address);
             dev->setUserData(r);
         },
         true},
        {"an advanced value",
         [&] {
             auto r = dev->getUserData();
             r.p2pType = 9;
             dev->setUserData(r);
         },
         true},
        {"a record field no row keeps",
         [&] {
             auto r = dev->getUserData();
             r.httpPort = 8080;
             dev->setUserData(r);
         },
         false},
    };
    for (const Case &c : cases) {
        c.change();
        IPCHelper::updateDeviceInfoInDb(dev);
        EXPECT_EQ(writes(), c.written ? 1 : 0) << c.name;
    }
    const DbDevice row = storedRow(QStringLiteral("SN-UPD"));
    EXPECT_EQ(row.basic.DeviceName, QStringLiteral("Renamed"));
    EXPECT_EQ(row.basic.Password, QStringLiteral("new-pass"));
    EXPECT_EQ(row.basic.DeviceGroup, QStringLiteral("Hall"));
    EXPECT_EQ(row.basic.IPAddress, QStringLiteral("10.9.9.9"));
    EXPECT_EQ(row.advanced.P2PType, 9);
    EXPECT_TRUE(row.opState.InPreview) << "the operation state is kept";
    EXPECT_EQ(row.opState.PreviewWindowId, 5);
}

TEST_F(DeviceRows, UncachedAndNullDevicesAreReportedAndNotWritten)
{
    IPCHelper::updateDeviceInfoInDb(makeDevice({QStringLiteral("SN-STRANGER")}));
    EXPECT_EQ(lines(QStringLiteral("(ihpr) hash db not contains SN-STRANGER"), Logger::Warning), 1);
    IPCHelper::setDeviceRecordScheduleInDb(QStringLiteral("SN-STRANGER"), true);
    IPCHelper::setDeviceRecordInDb(QStringLiteral("SN-STRANGER"), true);
    EXPECT_EQ(lines(QStringLiteral("(ihpr) hash db not contains SN-STRANGER"), Logger::Warning), 3);
    IPCHelper::setDevicePreviewInDb(QStringLiteral("SN-STRANGER"), true, 1);  // silently skipped
    IPCHelper::removeDeviceFromDb(QStringLiteral("SN-STRANGER"));
    EXPECT_EQ(lines(QStringLiteral("SN-STRANGER"), Logger::Warning), 3);

    const int errorsBefore = log.capture().lines().size();
    IPCHelper::updateDeviceInfoInDb({});
    const auto all = log.capture().lines();
    ASSERT_EQ(all.size(), errorsBefore + 1);
    EXPECT_EQ(all.last().level, Logger::Error);
    EXPECT_TRUE(all.last().message.isEmpty()) << all.last().message.toStdString();
    EXPECT_EQ(writes(), 0);
}

TEST_F(DeviceRows, TheRecordingFlagStaysInMemory)
{
    IPCHelper::addDeviceToDb(makeDevice({QStringLiteral("SN-REC")}));
    writes();
    EXPECT_FALSE(IPCHelper::isDeviceRecordInDb(QStringLiteral("SN-REC")));
    IPCHelper::setDeviceRecordInDb(QStringLiteral("SN-REC"), true);
    EXPECT_TRUE(IPCHelper::isDeviceRecordInDb(QStringLiteral("SN-REC")));
    EXPECT_EQ(writes(), 0);
    EXPECT_FALSE(IPCHelper::isDeviceRecordInDb(QStringLiteral("SN-OTHER")));

    db->close();  // a restart
    ASSERT_TRUE(db->open(path()));
    IPCHelper::getDbDevices();
    EXPECT_FALSE(IPCHelper::isDeviceRecordInDb(QStringLiteral("SN-REC")));
}

TEST_F(DeviceRows, PreviewAndScheduleWriteOnlyAChange)
{
    const QString sn = QStringLiteral("SN-OPS");
    IPCHelper::addDeviceToDb(makeDevice({sn}));
    writes();
    IPCHelper::setDevicePreviewInDb(sn, false, -1);  // as it is
    EXPECT_EQ(writes(), 0);
    IPCHelper::setDevicePreviewInDb(sn, true, 7);
    EXPECT_EQ(writes(), 1);
    IPCHelper::setDevicePreviewInDb(sn, true, 7);
    EXPECT_EQ(writes(), 0);
    IPCHelper::setDevicePreviewInDb(QString(), true, 7);
    IPCHelper::setDeviceRecordScheduleInDb(sn, false);
    EXPECT_EQ(writes(), 0);
    IPCHelper::setDeviceRecordScheduleInDb(sn, true);
    EXPECT_EQ(writes(), 1);
    const DbDevice row = storedRow(sn);
    EXPECT_TRUE(row.opState.InPreview);
    EXPECT_EQ(row.opState.PreviewWindowId, 7);
    EXPECT_TRUE(row.opState.InRecordSchedule);

    IPCHelper::removeDeviceFromDb(sn);
    EXPECT_EQ(writes(), 1);
    EXPECT_TRUE(stored().isEmpty());
    IPCHelper::removeDeviceFromDb(sn);
    EXPECT_EQ(writes(), 0);
}

TEST_F(DeviceRows, APlatformLoginKeepsNoRowsButWritesGroups)
{
    IPCHelper::addDeviceToDb(makeDevice({QStringLiteral("SN-LOCAL")}));
    IPCHelper::setDeviceRecordInDb(QStringLiteral("SN-LOCAL"), true);
    writes();
    AppData::LoginMethod = 1;
    auto dev = makeDevice({QStringLiteral("SN-CLOUD")});
    IPCHelper::addDeviceToDb(dev);
    IPCHelper::updateDeviceInfoInDb(dev);
    IPCHelper::setDevicePreviewInDb(QStringLiteral("SN-LOCAL"), true, 2);
    IPCHelper::setDeviceRecordScheduleInDb(QStringLiteral("SN-LOCAL"), true);
    IPCHelper::setDeviceRecordInDb(QStringLiteral("SN-CLOUD"), true);
    IPCHelper::removeDeviceFromDb(QStringLiteral("SN-LOCAL"));
    EXPECT_TRUE(IPCHelper::getDbDevices().isEmpty());
    EXPECT_FALSE(IPCHelper::isDeviceRecordInDb(QStringLiteral("SN-CLOUD")));
    EXPECT_EQ(writes(), 0);
    EXPECT_EQ(lines(QStringLiteral("hash db not contains"), Logger::Warning), 0);

    IPCHelper::addGroup(QStringLiteral("Cloud group"), true);
    EXPECT_EQ(writes(), 1);
    EXPECT_TRUE(columnOf(file->rows(QStringLiteral("SELECT Name FROM GroupTable"))).contains(QStringLiteral("Cloud group")));
    EXPECT_EQ(stored().size(), 1) << "the local row is untouched";
}

TEST_F(DeviceRows, GroupChangesReachTheFile)
{
    auto names = [&] { return columnOf(file->rows(QStringLiteral("SELECT Name FROM GroupTable ORDER BY rowid"))); };
    const QStringList before = names();
    IPCHelper::addGroup(QStringLiteral("Yard"), true);
    IPCHelper::addGroup(QStringLiteral("Yard"), true);
    IPCHelper::addGroup(QStringLiteral("Memory only"), false);
    EXPECT_EQ(names(), before + QStringList{"Yard"});
    writes();
    IPCHelper::renameGroup(QStringLiteral("Yard"), QStringLiteral("Garden"));
    EXPECT_EQ(writes(), 2) << "the old row deleted, the new one added";
    EXPECT_EQ(names(), before + QStringList{"Garden"});
    IPCHelper::removeGroup(QStringLiteral("Garden"));
    EXPECT_EQ(names(), before);
    EXPECT_EQ(IPCHelper::getGroupNames(), QStringList{"Memory only"});
}

TEST_F(DeviceRows, AFailedWriteLeavesTheCacheAsItWas)
{
    auto dev = makeDevice({QStringLiteral("SN-FAIL"), {}, QStringLiteral("Before")});
    IPCHelper::addDeviceToDb(dev);
    writes();
    ASSERT_TRUE(file->exec(QStringLiteral("ALTER TABLE DeviceTable RENAME TO DeviceTableAway")));
    writes();
    dev->setAlias(QStringLiteral("After"));
    IPCHelper::updateDeviceInfoInDb(dev);
    auto other = makeDevice({QStringLiteral("SN-LATE")});
    IPCHelper::addDeviceToDb(other);
    IPCHelper::setDevicePreviewInDb(QStringLiteral("SN-FAIL"), true, 3);
    EXPECT_EQ(writes(), 0);
    ASSERT_TRUE(file->exec(QStringLiteral("ALTER TABLE DeviceTableAway RENAME TO DeviceTable")));
    writes();

    // Each comparison still sees the difference and writes it now.
    IPCHelper::updateDeviceInfoInDb(dev);
    EXPECT_EQ(writes(), 1);
    IPCHelper::addDeviceToDb(other);
    EXPECT_EQ(writes(), 1);
    IPCHelper::setDevicePreviewInDb(QStringLiteral("SN-FAIL"), true, 3);
    EXPECT_EQ(writes(), 1);
    const DbDevice row = storedRow(QStringLiteral("SN-FAIL"));
    EXPECT_EQ(row.basic.DeviceName, QStringLiteral("After"));
    EXPECT_EQ(row.opState.PreviewWindowId, 3);
    EXPECT_EQ(stored().size(), 2);
}

TEST_F(DeviceRows, AFailedReadKeepsTheCache)
{
    IPCHelper::addDeviceToDb(makeDevice({QStringLiteral("SN-KEEP")}));
    IPCHelper::setDeviceRecordInDb(QStringLiteral("SN-KEEP"), true);
    ASSERT_TRUE(file->exec(QStringLiteral("ALTER TABLE DeviceTable RENAME TO DeviceTableAway")));
    EXPECT_TRUE(IPCHelper::getDbDevices().isEmpty());
    EXPECT_EQ(lines(QStringLiteral("(ihpr) device rows could not be read"), Logger::Warning), 1);
    EXPECT_TRUE(IPCHelper::isDeviceRecordInDb(QStringLiteral("SN-KEEP")));
    ASSERT_TRUE(file->exec(QStringLiteral("ALTER TABLE DeviceTableAway RENAME TO DeviceTable")));
    const auto rows = IPCHelper::getDbDevices();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().basic.SN, QStringLiteral("SN-KEEP"));
}
