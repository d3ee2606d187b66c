// The signed-in user's database at start. A local user's first start after
// an older client version: the old file
// "config/<user>.db" in its own schema moves into "config/user_<user>.db",
// and is removed only when all of it arrived. Files are made with plain
// SQLite, results read back through the current database.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/appdata.h"
#include "app/appinit.h"
#include "app/userfiles.h"
#include "core_cloud/qorv/qorvnetsdk.h"
#include "db/userdb.h"
#include "db/userdbv2.h"
#include "support/qtprinters.h"
#include "support/sqlitefile.h"
#include "support/testapplication.h"

namespace {

// Checks which database file a signed-in user gets at start and what ends up in it and in AppData.
// Most tests write a legacy file with plain SQLite, call openLocalUserDb, then read back through
// UserDBV2 and see whether the legacy file is still there. Others cover the platform user's file,
// the file names made from user names, the layout key, the stored cloud login and the legacy
// reader itself. UserDb, UserDBV2 and AppData are shared by the whole process, so a database has
// to be closed and values reset before the next case.
const char kSysConfigSchema[] =
    "CREATE TABLE SysConfigTable (AutoSearch BOOLEAN, HardwareAcc BOOLEAN, Patrolling BOOLEAN, "
    "CheckUpgrade BOOLEAN, PatrolInterval INTEGER, ReconnInterval INTEGER, RecordInterval INTEGER, "
    "VideoType VARCHAR(10), SnapshotPath VARCHAR(200), RecordPath VARCHAR(200), Reserved INTEGER, "
    "SyncTimeEnable BOOLEAN, SyncTimeInterval INTEGER, SyncTimeErrorPermitted INTEGER, VideoScaleMode INTEGER, "
    "CheckIPCUpgrade BOOLEAN, SysConfigVersion INTEGER, OpStatusTipsEnable BOOLEAN, "
    "AlarmStatusTipsEnable BOOLEAN, StatusTipsPosition INTEGER)";
// SN is a text key, which in SQLite still accepts NULL, even in several rows. The test with a
// refused device depends on that.
const char kDeviceSchema[] =
    "CREATE TABLE DeviceTable (SN VARCHAR(64) PRIMARY KEY, DeviceName VARCHAR(20), IPAddress VARCHAR(20), "
    "NetMask VARCHAR(20), Gateway VARCHAR(20), DNS VARCHAR(20), Type VARCHAR(20), DeviceGroup VARCHAR(20), "
    "Model VARCHAR(20), ID VARCHAR(64), Version VARCHAR(20), UserName VARCHAR(20), Password VARCHAR(20), "
    "ProtocolSet INTEGER, LanSrv INTEGER, LensCount INTEGER, ChannelCount INTEGER, StreamCount INTEGER, "
    "NetSdkProto INTEGER, P2PType INTEGER, ModelFixed VARCHAR(20), Status INTEGER, WidgetID INTEGER, "
    "StreamType INTEGER, Reserved INTEGER)";

// A legacy file in the old schema with one settings row and the given
// devices (serial number, status, window; a null serial number is allowed
// by the old key, as SQLite lets NULL through a non-integer primary key).
void writeLegacy(const QString &path, const QList<std::tuple<QVariant, int, int>> &devices)
{
    // The plain CREATE TABLE statements fail on a file that already has these tables, so a path
    // can be written again only after the earlier file is gone.
    SqliteFile file(path);
    ASSERT_TRUE(file.exec(QLatin1String(kSysConfigSchema))) << file.lastError().toStdString();
    ASSERT_TRUE(file.exec(QLatin1String(kDeviceSchema))) << file.lastError().toStdString();
    // The values are positional and follow the column order of the schema: AutoSearch 0,
    // HardwareAcc 1, Patrolling 1, CheckUpgrade 1, then the intervals 25, 30 and 45. A column
    // added or moved above shifts all that follow.
    ASSERT_TRUE(file.exec(QStringLiteral("INSERT INTO SysConfigTable VALUES (0, 1, 1, 1, 25, 30, 45, '1_9', "
                                         "'/snap', '/rec', 0, 1, 120, 5, 2, 0, 3, 1, 0, 3)")))
        << file.lastError().toStdString();
    for (const auto &[sn, status, window] : devices) {
        // NULLIF turns an empty serial number into NULL, so a missing one is stored as NULL
        // however the null value was bound. Status and window are the only other values that
        // differ between devices.
        ASSERT_TRUE(file.exec(QStringLiteral("INSERT INTO DeviceTable VALUES (NULLIF(?, ''), 'cam', '10.0.0.2', '255.0.0.0', "
                                             "'10.0.0.1', '8.8.8.8', 'IPC', 'Default', 'M1', 'id', 'v1', 'admin', "
                                             "'secret', 2, 1, 1, 4, 2, 0, 3, 'M1F', ?, ?, 1, 0)"),
                              {sn, status, window}))
            << file.lastError().toStdString();
    }
}

// Gives each test its own application folder with an empty config folder, and the local user
// "admin". The legacy and the current path both follow from that name, so a test that changes the
// user cannot use legacy() and current() for it.
class Migration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(appDir.isValid());
        // Has to come before any database is opened, because the file paths are built from this
        // folder.
        AppInit::setAppDir(appDir.path());
        ASSERT_TRUE(QDir().mkpath(config()));
        LocalUser user;
        user.UserName = QStringLiteral("admin");
        AppData::setLocalUser(user);
        // AppData still holds what an earlier test loaded. Start values here make sure that what
        // is compared later came from this test's files.
        AppData::setSystemConfig(SystemConfig());
        AppData::setBackupRecovery(BackupRecovery());
        AppData::setPatrolPara(PatrolPara());
    }
    void TearDown() override
    {
        // Both readers are shared objects that outlive the test; they let go of their files before
        // the temporary folder is deleted.
        UserDBV2::Instance()->close();
        UserDb::Instance()->close();
        AppInit::setAppDir(QString());
    }
    QString config() const { return appDir.path() + QStringLiteral("/config"); }
    QString legacy() const { return config() + QStringLiteral("/admin.db"); }
    QString current() const { return config() + QStringLiteral("/user_admin.db"); }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
    // read the test goes on with whatever the list holds.
    QList<DbDevice> storedDevices()
    {
        QList<DbDevice> devices;
        EXPECT_TRUE(UserDBV2::Instance()->getDevices(devices));
        return devices;
    }
    SystemConfig storedConfig()
    {
        SystemConfig stored;
        EXPECT_TRUE(UserDBV2::Instance()->getSystemConfig(stored));
        return stored;
    }

    // Deleted with the fixture object, which happens after TearDown has closed the databases.
    QTemporaryDir appDir;
};

TEST_F(Migration, LegacyFileAloneMovesIntoTheNewFile)
{
    // The two devices differ in status and window, so the checks at the end can tell which legacy
    // value leads to which preview state.
    writeLegacy(legacy(), {{QStringLiteral("SN-A"), 3, 5}, {QStringLiteral("SN-B"), 2, 7}});
    ASSERT_TRUE(AppInit::Instance()->openLocalUserDb());
    // All rows arrived, which is the condition for removing the old file.
    EXPECT_FALSE(QFileInfo::exists(legacy()));
    EXPECT_TRUE(QFileInfo::exists(current()));

    const SystemConfig config = storedConfig();
    // The legacy row has 0 here while the start value is true, so false proves that the row was
    // read.
    EXPECT_FALSE(config.basic.EnableAutoSearch);
    EXPECT_TRUE(config.basic.EnableHardwareAcc);
    EXPECT_TRUE(config.basic.AutoCheckUpgrade);
    EXPECT_FALSE(config.basic.AutoCheckIPCUpgrade);
    // The old schema has no column for this setting or the next one; both arrive as false.
    EXPECT_FALSE(config.basic.EnableNetworkAdaption);
    EXPECT_FALSE(config.basic.EnableBCSearch);
    EXPECT_EQ(config.path.SnapshotPath, QStringLiteral("/snap"));
    EXPECT_EQ(config.path.RecordPath, QStringLiteral("/rec"));
    EXPECT_TRUE(config.path.UpgradeFile.isEmpty());
    EXPECT_EQ(config.time.PatrolInterval, 25);
    EXPECT_EQ(config.time.ReconnectInterval, 30);
    EXPECT_EQ(config.time.SaveInterval, 45);
    EXPECT_TRUE(config.syncTime.Enable);
    EXPECT_EQ(config.syncTime.Interval, 120);
    EXPECT_EQ(config.syncTime.ErrorPermitted, 5);
    EXPECT_EQ(config.stateHint.HintPosition, 3);
    EXPECT_FALSE(config.others.ShowAlarmHint);
    EXPECT_FALSE(config.others.AlarmPopup);
    // The running client must work with the same values that were stored, so the migrated
    // configuration is also published in AppData.
    EXPECT_EQ(AppData::systemConfig(), config);

    BackupRecovery backup;
    ASSERT_TRUE(UserDBV2::Instance()->getBackupRecovery(backup));
    // The old settings row is split up: layout and scale mode go to the backup record, and the
    // Patrolling flag becomes the patrol state below.
    EXPECT_EQ(backup.globalVideo.VideoType, QStringLiteral("1_9"));
    EXPECT_EQ(backup.globalVideo.VideoScaleMode, 2);
    PatrolPara patrol;
    ASSERT_TRUE(UserDBV2::Instance()->getPatrolPara(patrol));
    EXPECT_EQ(patrol.State, 1);
    EXPECT_EQ(AppData::patrolPara(), patrol);
    // The layout key "1_9" covers windows 1 to 9, so the first is 1 and the count is 9.
    EXPECT_EQ(AppData::LayoutFirst, 1);
    EXPECT_EQ(AppData::LayoutCount, 9);

    const QList<DbDevice> devices = storedDevices();
    ASSERT_EQ(devices.size(), 2);
    for (const DbDevice &device : devices) {
        SCOPED_TRACE(device.basic.SN.toStdString());
        EXPECT_EQ(device.basic.DeviceName, QStringLiteral("cam"));
        EXPECT_EQ(device.basic.DeviceGroup, QStringLiteral("Default"));
        EXPECT_EQ(device.basic.Password, QStringLiteral("secret"));
        EXPECT_EQ(device.basic.ModelFixed, QStringLiteral("M1F"));
        EXPECT_EQ(device.advanced.ProtocolSet, 2);
        EXPECT_EQ(device.advanced.MIRVPVersion, 1);
        EXPECT_EQ(device.advanced.ChannelCount, 4);
        EXPECT_EQ(device.advanced.P2PType, 3);
        EXPECT_FALSE(device.opState.InRecordSchedule);
        EXPECT_EQ(device.opState.PreviewStreamType, 1);
    }
    // The order in which devices come back is not relied on; they are told apart by serial number.
    const DbDevice &a = devices.at(0).basic.SN == QStringLiteral("SN-A") ? devices.at(0) : devices.at(1);
    const DbDevice &b = devices.at(0).basic.SN == QStringLiteral("SN-A") ? devices.at(1) : devices.at(0);
    // Status 3 becomes "in preview" and status 2 does not, while the window number is kept in both
    // cases.
    EXPECT_TRUE(a.opState.InPreview);
    EXPECT_EQ(a.opState.PreviewWindowId, 5);
    EXPECT_FALSE(b.opState.InPreview);
    EXPECT_EQ(b.opState.PreviewWindowId, 7);

    // A second start finds the new file and migrates nothing.
    UserDBV2::Instance()->close();
    writeLegacy(legacy(), {{QStringLiteral("SN-C"), 1, 1}});
    ASSERT_TRUE(AppInit::Instance()->openLocalUserDb());
    EXPECT_TRUE(QFileInfo::exists(legacy()));
    // Three devices would mean that the second legacy file had been merged in.
    EXPECT_EQ(storedDevices().size(), 2);
}

TEST_F(Migration, BothFilesPresentLeaveTheLegacyOneAlone)
{
    writeLegacy(legacy(), {{QStringLiteral("SN-A"), 3, 5}});
    {
        SqliteFile made(current());  // an empty file the client makes its tables in
        // SQLite creates the file on disk only with the first write, so a table is needed to make
        // it exist. The block closes it before the client opens it.
        ASSERT_TRUE(made.exec(QStringLiteral("CREATE TABLE Placeholder (x)")));
    }
    ASSERT_TRUE(AppInit::Instance()->openLocalUserDb());
    EXPECT_TRUE(QFileInfo::exists(legacy()));
    EXPECT_TRUE(storedDevices().isEmpty());
    // The legacy row says 0 and the start value is true, so true shows that the old settings were
    // not taken over.
    EXPECT_TRUE(storedConfig().basic.EnableAutoSearch);
}

TEST_F(Migration, UnreadableLegacyFileGivesStartValuesAndIsKept)
{
    // SQLite looks at the content only on first use, so such a file can be opened without
    // complaint and fails when it is read.
    const QByteArray garbage("this is not a database, only some text in a file\n");
    QFile file(legacy());
    ASSERT_TRUE(file.open(QFile::WriteOnly));
    ASSERT_EQ(file.write(garbage), garbage.size());
    file.close();

    // These values differ from the start values on purpose. If the settings already in AppData
    // were stored after the failed migration, the comparison with SystemConfig() would show it.
    SystemConfig before;
    before.basic.EnableBCSearch = true;
    before.path.UpgradeFile = QStringLiteral("/x.bin");
    AppData::setSystemConfig(before);
    ASSERT_TRUE(AppInit::Instance()->openLocalUserDb());
    EXPECT_EQ(storedConfig(), SystemConfig());
    EXPECT_TRUE(storedDevices().isEmpty());
    QFile kept(legacy());
    ASSERT_TRUE(kept.open(QFile::ReadOnly));
    // Kept byte for byte, not merely present.
    EXPECT_EQ(kept.readAll(), garbage);
}

TEST_F(Migration, RefusedDeviceKeepsTheLegacyFile)
{
    // Two rows without serial number: the new file's key refuses the second.
    writeLegacy(legacy(), {{QVariant(), 3, 1}, {QStringLiteral("SN-B"), 2, 2}, {QVariant(), 2, 3}});
    // A refused device does not make the start fail; the new database is open and usable.
    ASSERT_TRUE(AppInit::Instance()->openLocalUserDb());
    const QList<DbDevice> devices = storedDevices();
    // Two of three arrive: the first row without serial number and SN-B. The refusal of the third
    // does not undo the others.
    EXPECT_EQ(devices.size(), 2);
    EXPECT_TRUE(QFileInfo::exists(legacy()));
}

TEST_F(Migration, LegacyTablesWithoutRowsOrColumns)
{
    {
        SqliteFile file(legacy());
        // Only one settings column and one device column exist, so nearly every value the
        // migration asks for is missing.
        ASSERT_TRUE(file.exec(QStringLiteral("CREATE TABLE SysConfigTable (HardwareAcc BOOLEAN)")));
        ASSERT_TRUE(file.exec(QStringLiteral("INSERT INTO SysConfigTable VALUES (1)")));
        ASSERT_TRUE(file.exec(QStringLiteral("CREATE TABLE DeviceTable (SN VARCHAR(64))")));
        ASSERT_TRUE(file.exec(QStringLiteral("INSERT INTO DeviceTable VALUES ('only-sn')")));
    }
    ASSERT_TRUE(AppInit::Instance()->openLocalUserDb());
    const SystemConfig config = storedConfig();
    EXPECT_TRUE(config.basic.EnableHardwareAcc);
    EXPECT_FALSE(config.basic.EnableAutoSearch);  // a missing column reads as false
    // A missing number reads as 0, not as the start value.
    EXPECT_EQ(config.time.PatrolInterval, 0);
    const QList<DbDevice> devices = storedDevices();
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices.first().basic.SN, QStringLiteral("only-sn"));
    // This version is 1 although the table has no column but SN, so it does not depend on the
    // legacy row, unlike the lens count below.
    EXPECT_EQ(devices.first().advanced.MIRVPVersion, 1);
    EXPECT_EQ(devices.first().advanced.LensCount, 0);
    // Missing columns do not count as a loss: each row arrived, so the old file is removed.
    EXPECT_FALSE(QFileInfo::exists(legacy()));
}

TEST_F(Migration, UserNamesStayInsideTheConfigFolder)
{
    // Characters that could lead out of the folder or break a file name become percent codes:
    // "../x" turns into "%2E%2E%2Fx". The percent sign is encoded too, so a user named "a%2Fb"
    // gets "a%252Fb" and cannot share the file of "a/b".
    struct Case {
        const char *name;
        const char *file;
    };
    const Case cases[] = {
        {"admin", "user_admin.db"},
        {"../x", "user_%2E%2E%2Fx.db"},
        {"a/b", "user_a%2Fb.db"},
        {".hid", "user_%2Ehid.db"},
        {"a\\b", "user_a%5Cb.db"},
        {"new\nline", "user_new%0Aline.db"},
        {"50%", "user_50%25.db"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LocalUser user;
        user.UserName = QString::fromUtf8(c.name);
        AppData::setLocalUser(user);
        ASSERT_TRUE(AppInit::Instance()->openLocalUserDb());
        // The next round opens another user's file through the same shared object.
        UserDBV2::Instance()->close();
        EXPECT_TRUE(QFileInfo::exists(config() + QLatin1Char('/') + QLatin1String(c.file)));
    }
    // Hidden entries are listed as well, or a file whose name begins with a dot would go
    // unnoticed.
    QStringList outside = QDir(appDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    EXPECT_EQ(outside, QStringList{QStringLiteral("config")});
    // A slash left in a name would need a subfolder, so there must be none in the config folder
    // either.
    EXPECT_EQ(QDir(config()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

TEST(UserFiles, PathsLieDirectlyInTheFolder)
{
    // Letters outside ASCII stay as they are; only the risky characters are encoded.
    EXPECT_EQ(userfiles::encodedName(QStringLiteral("用户")), QStringLiteral("用户"));
    EXPECT_EQ(userfiles::dbPath(QStringLiteral("/a/config"), QStringLiteral("user_"), QStringLiteral("x")),
              QStringLiteral("/a/config/user_x.db"));
    // Without a prefix the name itself begins the file name, so its leading dots must be encoded
    // here too.
    EXPECT_EQ(userfiles::dbPath(QStringLiteral("/a/config"), QString(), QStringLiteral("..")),
              QStringLiteral("/a/config/%2E%2E.db"));
}

TEST(LayoutKey, DerivesFirstWindowAndCount)
{
    // The key names the first and last window, and the count is last - first + 1: "9_16" gives 16
    // - 9 + 1 = 8. In "0_1" the first window is raised to 1, which leaves one window. Text that is
    // no pair of numbers, a last window before the first ("5_2") or one above 64 gives the
    // default, 1 and 4.
    struct Case {
        const char *key;
        int first;
        int count;
    };
    const Case cases[] = {
        {"1_16", 1, 16}, {"0_1", 1, 1}, {"9_16", 9, 8}, {"1_64", 1, 64},
        {"abc", 1, 4},   {"", 1, 4},    {"5_2", 1, 4},  {"1_2_3", 1, 4}, {"1_65", 1, 4},
    };
    for (const Case &c : cases) {
        // Values no key can produce, so the default has to be written too and not just left over
        // from the previous case.
        AppData::LayoutFirst = -1;
        AppData::LayoutCount = -1;
        applyLayoutKey(QLatin1String(c.key));
        EXPECT_EQ(AppData::LayoutFirst, c.first) << c.key;
        EXPECT_EQ(AppData::LayoutCount, c.count) << c.key;
    }
}

}  // namespace

namespace {

TEST_F(Migration, PlatformLoginReadsItsOwnFileWithoutPreviewScheduleOrPatrol)
{
    // Platform users have their own prefix, which keeps them apart from a local user of the same
    // name. The dot inside the name stays, unlike the leading dots in the cases above.
    const QString path = config() + QStringLiteral("/user_qorv_cloud@example.com.db");
    {
        UserDBV2 *db = UserDBV2::Instance();
        ASSERT_TRUE(db->open(path));
        BackupRecovery backup;
        backup.globalVideo.VideoType = QStringLiteral("9_16");
        // Preview, patrol and schedule are all stored as active, so finding them inactive after
        // the start cannot come from an empty file.
        backup.globalOperation.InPreview = true;
        ASSERT_TRUE(db->updateBackupRecovery(backup));
        PatrolPara patrol;
        patrol.State = 2;
        patrol.Group = QStringLiteral("g");
        ASSERT_TRUE(db->updatePatrolPara(patrol));
        RecordSchedule schedule;
        schedule.others.Started = true;
        ASSERT_TRUE(db->updateRecordSchedule(schedule));
        db->close();
    }
    // The fixture does not reset the record schedule, so it is done here; otherwise the comparison
    // below could see another test's value.
    AppData::setRecordSchedule(RecordSchedule());
    PlatformUser user;
    user.UserName = QStringLiteral("cloud@example.com");
    AppData::setPlatformUser(user);

    ASSERT_TRUE(AppInit::Instance()->openPlatformUserDb());
    // The layout is taken from the file, but the running preview is not resumed for a platform
    // login.
    EXPECT_FALSE(AppData::backupRecovery().globalOperation.InPreview);
    EXPECT_EQ(AppData::backupRecovery().globalVideo.VideoType, QStringLiteral("9_16"));
    EXPECT_EQ(AppData::LayoutFirst, 9);
    EXPECT_EQ(AppData::LayoutCount, 8);
    // The stored state 2 and group "g" are left out, and so is the started schedule below.
    EXPECT_EQ(AppData::patrolPara(), PatrolPara());
    EXPECT_EQ(AppData::recordSchedule(), RecordSchedule());
    QStringList groups;
    for (const GroupPara &group : AppData::groups()) {
        groups << group.name;
    }
    EXPECT_FALSE(groups.isEmpty());
    // The group list is filled for a platform user too, but without the group of this Chinese
    // name.
    EXPECT_FALSE(groups.contains(QStringLiteral("默认组")));
}

// restorePlatformLogin takes the login held in AppData and hands it to the shared cloud object, so
// setPlatformUser has to come first. The request and the response part must both arrive complete.
TEST(PlatformLogin, StoredLoginGoesToTheCloudLayer)
{
    PlatformUser user;
    user.UserName = QStringLiteral("cloud");
    user.LoginReq.md5Pwd = QStringLiteral("digest");
    user.LoginReq.countryCode = QStringLiteral("86");
    user.LoginReq.loggedIn = true;
    user.LoginRsp.userId = QStringLiteral("u-1");
    user.LoginRsp.accessToken = QStringLiteral("access");
    user.LoginRsp.refreshToken = QStringLiteral("refresh");
    user.LoginRsp.expiresAt = 1900000000;
    user.Region.ApiGwUrl = QStringLiteral("api.example.com");
    user.Region.IotGwUrl = QStringLiteral("https://iot.example.com");
    user.Region.GlbsUrl = QStringLiteral("https://glbs.example.com");
    AppData::setPlatformUser(user);

    AppInit::Instance()->restorePlatformLogin();
    QorvNetSDK *cloud = QorvNetSDK::Instance();
    EXPECT_EQ(cloud->getLoginReq(), user.LoginReq);
    EXPECT_EQ(cloud->getLoginRsp(), user.LoginRsp);
    // The gateway shows in the routes made from it (the other two addresses
    // have no reader outside the cloud layer's requests).
    const QString route = cloud->getDPSetUrl();
    EXPECT_TRUE(route.startsWith(QStringLiteral("https://api.example.com:"))) << route.toStdString();
    EXPECT_TRUE(route.endsWith(QStringLiteral("/v3/iotdp/dpset"))) << route.toStdString();
}

}  // namespace

namespace {

TEST_F(Migration, LegacyReaderTellsEmptyTables)
{
    // Missing tables count as empty just like tables without rows. Only the read flag of
    // getDevices separates the two, so a caller that must tell "nothing stored" from "not
    // readable" has to look at it.
    struct Case {
        const char *what;
        QStringList statements;
        bool devicesEmpty;
        bool settingsEmpty;
        bool tablesExist;
    };
    const Case cases[] = {
        {"rows in both", {QLatin1String(kSysConfigSchema), QLatin1String(kDeviceSchema),
                          QStringLiteral("INSERT INTO SysConfigTable (AutoSearch) VALUES (1)"),
                          QStringLiteral("INSERT INTO DeviceTable (SN) VALUES ('a')")},
         false, false, true},
        {"empty tables", {QLatin1String(kSysConfigSchema), QLatin1String(kDeviceSchema)}, true, true, true},
        {"no tables", {QStringLiteral("CREATE TABLE Other (x)")}, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the previous round's file, whose tables would make the CREATE statements fail.
        QFile::remove(legacy());
        {
            // The block closes the writing connection before the reader opens the same file.
            SqliteFile file(legacy());
            for (const QString &statement : c.statements) {
                ASSERT_TRUE(file.exec(statement)) << file.lastError().toStdString();
            }
        }
        UserDb *reader = UserDb::Instance();
        ASSERT_TRUE(reader->open(legacy()));
        EXPECT_EQ(reader->isDeviceTableEmpty(), c.devicesEmpty);
        EXPECT_EQ(reader->isSysConfigTableEmpty(), c.settingsEmpty);
        // Starts as false, so a true result must have been set by the reader.
        bool readOk = false;
        const QList<DbDevice> devices = reader->getDevices(&readOk);
        EXPECT_EQ(devices.isEmpty(), c.devicesEmpty);
        EXPECT_EQ(readOk, c.tablesExist);  // an empty table still reads
        reader->close();
        EXPECT_FALSE(reader->isOpened());
    }
    EXPECT_FALSE(UserDb::Instance()->open(QString()));
}

}  // namespace
