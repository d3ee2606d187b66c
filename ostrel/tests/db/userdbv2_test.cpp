// The per-user configuration database on real SQLite files: schema and
// default rows, repairs at open, reads and writes of every table, bound keys,
// protected device passwords and files that are no database at all.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTranslator>

#include "db/userdbv2.h"
#include "helper/quihelper.h"
#include "ostrel/dataprotect.h"
#include "support/qtprinters.h"
#include "support/sqlitefile.h"
#include "support/testapplication.h"
#include "tarvlog/captureappender.h"

namespace {

const QStringList kTables = {
    QStringLiteral("SystemConfigTable"), QStringLiteral("BackupRecoveryTable"), QStringLiteral("DeviceTable"),
    QStringLiteral("GroupTable"),        QStringLiteral("PatrolTable"),         QStringLiteral("RecordScheduleTable"),
};

// SN, DeviceName and ID derive from the serial number, so rows can be told apart: "SN1" gives
// "Gate SN1" and "id-SN1". Fields not set here keep their struct defaults, which the round-trip
// tests compare as well.
DbDevice sampleDevice(const QString &serialNumber, const QString &password = QStringLiteral("123456"))
{
    DbDevice device;
    DeviceBasic &b = device.basic;
    b.SN = serialNumber;
    b.DeviceName = QStringLiteral("Gate ") + serialNumber;
    b.IPAddress = QStringLiteral("192.168.1.10");
    b.NetMask = QStringLiteral("255.255.255.0");
    b.Gateway = QStringLiteral("192.168.1.1");
    b.DNS = QStringLiteral("192.168.1.1");
    b.Type = QStringLiteral("IPC");
    b.DeviceGroup = QStringLiteral("Default");
    b.Model = QStringLiteral("M1");
    b.ModelFixed = QStringLiteral("M1-F");
    b.ID = QStringLiteral("id-") + serialNumber;
    b.Version = QStringLiteral("V1.2.3");
    b.UserName = QStringLiteral("admin");
    b.Password = password;
    device.advanced.ChannelCount = 4;
    device.advanced.P2PType = 2;
    device.opState.PreviewWindowId = 3;
    device.opState.InRecordSchedule = true;
    return device;
}

// Every row of every table, as plain SQLite sees them.
QList<QStringList> dump(const QString &path)
{
    // Each table contributes its name, its column list and then its rows, so comparing two dumps
    // also catches a changed schema. Ordering by rowid keeps the result independent of the query
    // plan.
    SqliteFile file(path);
    QList<QStringList> all;
    for (const QString &table : file.tables()) {
        all << QStringList{table} << file.columns(table);
        all += file.rows(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table));
    }
    return all;
}

// Translates exactly one text in one context. For anything else it returns a null string, which Qt
// takes as "no translation here" and falls back to the source text.
class GroupTranslator : public QTranslator
{
public:
    // No translation file is loaded, so the base class would report this translator as empty.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (qstrcmp(context, "IPCHelper") == 0 && qstrcmp(sourceText, "Default") == 0) {
            // Written as UTF-8 escapes, so the result doesn't depend on the encoding the compiler
            // assumes for this source. The test compares the stored name with the same bytes.
            return QString::fromUtf8("\xE9\xBB\x98\xE8\xAE\xA4");
        }
        return QString();
    }
};

// Gives each test a fresh folder and a fresh log capture around the one shared UserDBV2 instance.
// No test starts with an open database; each calls openDb() itself, after any preparation of the
// file or the environment.
class UserDbTest : public ::testing::Test
{
protected:
    // The instance outlives the test, and open() on an already open database keeps the old file,
    // so a database left open would carry over into the next test. Closing here also comes before
    // the temporary folder is deleted. Several tests have closed it already, so close() is also
    // called on a closed database.
    void TearDown() override { db->close(); }

    QString path(const QString &name = QStringLiteral("user_admin.db")) const { return dir.filePath(name); }
    bool openDb() { return db->open(path(), 1000); }
    // Counts only error lines that carry the "(usrdb2)" tag. The capture belongs to the fixture,
    // so the count starts at zero in each test and adds up over all opens and calls within it.
    int errorLines() const { return log.capture().count(QStringLiteral("(usrdb2)"), Logger::Error); }

    // Uses EXPECT rather than ASSERT because the fatal gtest macros return without a value and so
    // can't be used in a function that returns a list. After a failed read the caller gets
    // whatever the list holds.
    QList<DbDevice> devices()
    {
        QList<DbDevice> list;
        EXPECT_TRUE(db->getDevices(list));
        return list;
    }

    QTemporaryDir dir;
    // Not owned by the fixture, which only closes it.
    UserDBV2 *db = UserDBV2::Instance();
    mutable ScopedLogCapture log{{QStringLiteral("main")}};
};

}  // namespace

// ---- schema and default rows ----

TEST_F(UserDbTest, NewFileHasTheSixTablesAndFiveDefaultRows)
{
    // The default folders lie below the user's data folder.
    const QByteArray dataHomeBefore = qgetenv("XDG_DATA_HOME");
    const QString data = dir.filePath(QStringLiteral("data"));
    // Has to be set before the first open, because that open computes the default folders and
    // writes them into the new row.
    qputenv("XDG_DATA_HOME", data.toUtf8());
    ASSERT_TRUE(openDb());
    SqliteFile file(path());
    EXPECT_EQ(file.tables(), (QStringList{"BackupRecoveryTable", "DeviceTable", "GroupTable", "PatrolTable",
                                          "RecordScheduleTable", "SystemConfigTable"}));
    // What a new file must hold for one table: the declared columns in order and the number of
    // default rows. DeviceTable is the one table that starts with none.
    struct Schema {
        const char *table;
        QStringList columns;
        int rows;
    };
    const Schema schema[] = {
        {"SystemConfigTable",
         {"BasicConfig TEXT", "PathConfig TEXT", "TimeConfig TEXT", "SyncTimeConfig TEXT", "StateHintConfig TEXT",
          "OthersConfig TEXT"},
         1},
        {"BackupRecoveryTable", {"GlobalVideo TEXT", "GlobalOperation TEXT", "Others TEXT"}, 1},
        {"DeviceTable",
         {"SN TEXT PRIMARY KEY", "DeviceName TEXT", "IPAddress TEXT", "NetMask TEXT", "Gateway TEXT", "DNS TEXT",
          "Type TEXT", "DeviceGroup TEXT", "Model TEXT", "ID TEXT", "Version TEXT", "UserName TEXT", "Password TEXT",
          "ModelFixed TEXT", "Advanced TEXT", "OpState TEXT", "Others TEXT"},
         0},
        {"GroupTable", {"Name TEXT PRIMARY KEY", "OpState TEXT", "Others TEXT"}, 1},
        {"PatrolTable", {"Patrol TEXT", "Others TEXT"}, 1},
        {"RecordScheduleTable", {"DiskConfig TEXT", "FileConfig TEXT", "TimeConfig TEXT", "Others TEXT"}, 1},
    };
    for (const Schema &table : schema) {
        EXPECT_EQ(file.columns(QLatin1String(table.table)), table.columns) << table.table;
        EXPECT_EQ(file.value(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table.table))),
                  QString::number(table.rows))
            << table.table;
    }

    const QString app = data + QStringLiteral("/Ostrel");
    // These comparisons are on the exact stored text, so the order of the JSON keys and the
    // absence of spaces count too. The single arg(app) fills both %1 marks, giving for example
    // <data>/Ostrel/snapshot and <data>/Ostrel/record.
    EXPECT_EQ(file.rows(QStringLiteral("SELECT * FROM SystemConfigTable")).first(),
              (QStringList{R"({"EnableAutoSearch":true,"EnableHardwareAcc":false,"AutoCheckUpgrade":false,)"
                           R"("AutoCheckIPCUpgrade":true,"EnableNetworkAdaption":false,"EnableBCSearch":false})",
                           QStringLiteral(R"({"SnapshotPath":"%1/snapshot","RecordPath":"%1/record","UpgradeFile":""})")
                               .arg(app),
                           R"({"PatrolInterval":10,"ReconnectInterval":10,"SaveInterval":15})",
                           R"({"Enable":false,"Interval":60,"ErrorPermitted":10})", R"({"HintPosition":1})",
                           R"({"ShowAlarmHint":true,"AlarmPopup":false})"}));
    EXPECT_EQ(file.rows(QStringLiteral("SELECT * FROM BackupRecoveryTable")).first(),
              (QStringList{R"({"VideoType":"1_4","VideoScaleMode":2})", R"({"InPreview":false})", ""}));
    EXPECT_EQ(file.rows(QStringLiteral("SELECT * FROM GroupTable")).first(), (QStringList{"Default", "", ""}));
    EXPECT_EQ(file.rows(QStringLiteral("SELECT * FROM PatrolTable")).first(),
              (QStringList{R"({"State":0,"Group":""})", ""}));
    // One span from 0 to 1440, put into all seven days by a single arg() call, since arg()
    // replaces each occurrence of %1.
    const QString day = QStringLiteral(R"([{"Begin":0,"End":1440}])");
    EXPECT_EQ(file.rows(QStringLiteral("SELECT * FROM RecordScheduleTable")).first(),
              (QStringList{R"({"SavePolicyWhenFull":0,"CurDisk":"","Disks":[]})",
                           R"({"SingleFileMinutes":10,"StreamType":0,"SaveAudio":true})",
                           QStringLiteral(R"({"Monday":%1,"Tuesday":%1,"Wednesday":%1,"Thursday":%1,"Friday":%1,)"
                                          R"("Saturday":%1,"Sunday":%1})")
                               .arg(day),
                           R"({"Started":false})"}));
    // The columns written empty hold the empty text, not NULL.
    for (const char *check : {"SELECT COUNT(*) FROM GroupTable WHERE OpState = '' AND Others = ''",
                              "SELECT COUNT(*) FROM BackupRecoveryTable WHERE Others = ''",
                              "SELECT COUNT(*) FROM PatrolTable WHERE Others = ''"}) {
        // In SQL, NULL = '' is not true, so a NULL in one of these columns would make the count 0
        // instead of 1.
        EXPECT_EQ(file.value(QLatin1String(check)), QStringLiteral("1")) << check;
    }
    EXPECT_EQ(errorLines(), 0);

    // The reads hand back the same defaults.
    SystemConfig config;
    ASSERT_TRUE(db->getSystemConfig(config));
    // Apart from the two folders, a default-constructed SystemConfig must equal what a new file
    // stores. Changing a default in only one of the two places breaks this comparison.
    SystemConfig expected;
    expected.path.SnapshotPath = app + QStringLiteral("/snapshot");
    expected.path.RecordPath = app + QStringLiteral("/record");
    EXPECT_EQ(config, expected);
    // Stored once, the folders stay when the data folder moves.
    db->close();
    // Now the data folder points elsewhere. If the folders were computed at each open instead of
    // read from the row, the two comparisons below would see the new place.
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("elsewhere")).toUtf8());
    ASSERT_TRUE(openDb());
    SystemConfig again;
    ASSERT_TRUE(db->getSystemConfig(again));
    EXPECT_EQ(again.path.RecordPath, expected.path.RecordPath);
    EXPECT_EQ(again.path.SnapshotPath, expected.path.SnapshotPath);
    // A null value means the variable wasn't set before, so it is removed again rather than set to
    // an empty text.
    if (dataHomeBefore.isNull()) {
        qunsetenv("XDG_DATA_HOME");
    } else {
        qputenv("XDG_DATA_HOME", dataHomeBefore);
    }
    RecordSchedule schedule;
    ASSERT_TRUE(db->getRecordSchedule(schedule));
    EXPECT_EQ(schedule.timeConfig.Wednesday, (QList<RecordTimeSpan>{{0, 1440}}));
    EXPECT_EQ(schedule.timeConfig.Sunday.size(), 1);
    QList<GroupPara> groups;
    ASSERT_TRUE(db->getGroups(groups));
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups.first().name, QStringLiteral("Default"));
    EXPECT_TRUE(devices().isEmpty());
}

TEST_F(UserDbTest, DefaultGroupTakesTheActiveTranslation)
{
    GroupTranslator translator;
    QCoreApplication::installTranslator(&translator);
    // The result is kept in a variable so that the translator is taken out before an ASSERT can
    // leave the test. With it gone, the read below shows that the translated name itself was
    // stored, not translated on reading.
    const bool opened = openDb();
    QCoreApplication::removeTranslator(&translator);
    ASSERT_TRUE(opened);
    QList<GroupPara> groups;
    ASSERT_TRUE(db->getGroups(groups));
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups.first().name, QString::fromUtf8("\xE9\xBB\x98\xE8\xAE\xA4"));
}

TEST_F(UserDbTest, ReopeningChangesNothing)
{
    ASSERT_TRUE(openDb());
    ASSERT_TRUE(db->addDevice(sampleDevice(QStringLiteral("SN1"))));
    db->close();
    // Taken after close() and with a device in the file, so the comparison also covers the
    // protected password: a second open must not protect it again and so change its text.
    const QList<QStringList> before = dump(path());
    ASSERT_TRUE(openDb());
    db->close();
    EXPECT_EQ(dump(path()), before);
}

TEST_F(UserDbTest, MissingTablesAndRowsAreRefilledAtTheNextOpen)
{
    // One kind of damage done to a good file: the SQL that causes it, the table it hits and the
    // number of rows that table must have after the next open.
    struct Damage {
        const char *name;
        const char *sql;
        const char *table;
        int rows;
    };
    const Damage damages[] = {
        {"dropped one-row table", "DROP TABLE PatrolTable", "PatrolTable", 1},
        {"emptied one-row table", "DELETE FROM BackupRecoveryTable", "BackupRecoveryTable", 1},
        {"emptied group table", "DELETE FROM GroupTable", "GroupTable", 1},
        {"dropped group table", "DROP TABLE GroupTable", "GroupTable", 1},
        {"dropped device table", "DROP TABLE DeviceTable", "DeviceTable", 0},
        {"emptied schedule", "DELETE FROM RecordScheduleTable", "RecordScheduleTable", 1},
    };
    for (const Damage &damage : damages) {
        // Each round starts from a new file, so damage doesn't add up. In the first round there is
        // nothing to remove and the call has no effect.
        QFile::remove(path());
        ASSERT_TRUE(openDb()) << damage.name;
        // The extra group makes the group rounds meaningful: GroupTable holds Default and Lobby,
        // two rows, before the damage, and must hold one after the refill.
        ASSERT_TRUE(db->addGroup(GroupPara{QStringLiteral("Lobby"), {}}));
        db->close();
        {
            // The block closes this second connection before the database is opened again.
            SqliteFile file(path());
            ASSERT_TRUE(file.exec(QLatin1String(damage.sql))) << damage.name << file.lastError().toStdString();
        }
        ASSERT_TRUE(openDb()) << damage.name;
        db->close();
        SqliteFile file(path());
        EXPECT_EQ(file.tables().size(), 6) << damage.name;
        EXPECT_EQ(file.value(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(damage.table))),
                  QString::number(damage.rows))
            << damage.name;
        // The table that isn't damaged in any round must keep its single row, so a refill must not
        // add a second default row where one exists.
        EXPECT_EQ(file.value(QStringLiteral("SELECT COUNT(*) FROM SystemConfigTable")), QStringLiteral("1"));
    }
    // Emptying GroupTable brings the built-in group back, and only that.
    SqliteFile file(path());
    // The path still holds the file of the last round, in which only RecordScheduleTable was
    // emptied. Lobby must therefore have survived the refill of another table; the group rounds
    // themselves are covered by the row count in the loop.
    EXPECT_EQ(file.value(QStringLiteral("SELECT COUNT(*) FROM GroupTable WHERE Name = 'Lobby'")),
              QStringLiteral("1"));
}

TEST_F(UserDbTest, SecondOpenKeepsTheFirstFile)
{
    ASSERT_TRUE(openDb());
    // Returns true although the new path is ignored: while a database is open, open() reports
    // success, keeps the first file and doesn't even create the second. To change files, close()
    // has to come first.
    EXPECT_TRUE(db->open(path(QStringLiteral("user_other.db")), 1000));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("user_other.db"))));
    ASSERT_TRUE(db->addDevice(sampleDevice(QStringLiteral("SN1"))));
    EXPECT_EQ(SqliteFile(path()).value(QStringLiteral("SELECT SN FROM DeviceTable")), QStringLiteral("SN1"));

    db->close();
    // An empty path is refused, and the object stays closed.
    EXPECT_FALSE(db->open(QString(), 1000));
    EXPECT_FALSE(db->isOpened());
}

// ---- one-row tables ----

TEST_F(UserDbTest, MissingColumnIsAddedAndWritesSucceed)
{
    {
        SqliteFile file(path());
        // A SystemConfigTable without StateHintConfig. The open has to add the column to the
        // existing table and keep the row that is in it.
        ASSERT_TRUE(file.exec(QStringLiteral("CREATE TABLE SystemConfigTable ( BasicConfig TEXT, PathConfig TEXT, "
                                             "TimeConfig TEXT, SyncTimeConfig TEXT, OthersConfig TEXT)")));
        ASSERT_TRUE(file.exec(QStringLiteral("INSERT INTO SystemConfigTable VALUES (?, '', '', '', ?)"),
                              {R"({"EnableHardwareAcc":true})", R"({"ShowAlarmHint":true})"}));
    }
    ASSERT_TRUE(openDb());
    EXPECT_TRUE(SqliteFile(path()).columns(QStringLiteral("SystemConfigTable"))
                    .contains(QStringLiteral("StateHintConfig TEXT")));

    // The missing column read as empty: the state hint keeps its value.
    SystemConfig config;
    // Set before the read on purpose: getSystemConfig() fills the caller's record in place, and an
    // empty column leaves its part alone. A read that reset the part first would lose the 3.
    config.stateHint.HintPosition = 3;
    ASSERT_TRUE(db->getSystemConfig(config));
    EXPECT_EQ(config.stateHint.HintPosition, 3);
    EXPECT_TRUE(config.basic.EnableHardwareAcc);

    config.stateHint.HintPosition = 2;
    config.time.SaveInterval = 45;
    EXPECT_TRUE(db->updateSystemConfig(config));
    SystemConfig back;
    ASSERT_TRUE(db->getSystemConfig(back));
    // The fresh record can only equal config if all parts were written, including the one whose
    // column was added at open.
    EXPECT_EQ(back, config);
    EXPECT_EQ(errorLines(), 0);
}

TEST_F(UserDbTest, UpdatesRewriteEveryRowAndReadsTakeTheFirst)
{
    ASSERT_TRUE(openDb());
    SqliteFile file(path());
    // A second row, with the other columns left NULL. Its EnableAutoSearch is false while the
    // default row says true, so the next read shows which row was taken.
    ASSERT_TRUE(file.exec(QStringLiteral("INSERT INTO SystemConfigTable (BasicConfig) VALUES (?)"),
                          {R"({"EnableAutoSearch":false})"}));
    SystemConfig first;
    ASSERT_TRUE(db->getSystemConfig(first));
    EXPECT_TRUE(first.basic.EnableAutoSearch);

    SystemConfig config;
    config.basic.EnableBCSearch = true;
    config.syncTime = {true, 120, 0};
    ASSERT_TRUE(db->updateSystemConfig(config));
    const QList<QStringList> rows = file.rows(QStringLiteral("SELECT * FROM SystemConfigTable"));
    ASSERT_EQ(rows.size(), 2);
    // The update isn't limited to one row. After it both rows are alike, so a stray extra row
    // can't bring old settings back.
    EXPECT_EQ(rows.at(0), rows.at(1));
    SystemConfig back;
    ASSERT_TRUE(db->getSystemConfig(back));
    EXPECT_EQ(back, config);
}

TEST_F(UserDbTest, OneRowTablesRoundTrip)
{
    ASSERT_TRUE(openDb());
    BackupRecovery backup;
    backup.globalVideo = {QStringLiteral("9_16"), 1};
    backup.globalOperation.InPreview = true;
    ASSERT_TRUE(db->updateBackupRecovery(backup));
    // The quotes in the group name check that the value survives the way into the file and back
    // unchanged.
    PatrolPara patrol{2, QStringLiteral("Lobby 'east'")};
    ASSERT_TRUE(db->updatePatrolPara(patrol));
    RecordSchedule schedule;
    schedule.others.Started = true;
    schedule.diskConfig = {1, QStringLiteral("/mnt/b"), {{QStringLiteral("/mnt/a"), true}, {QStringLiteral("/mnt/b"), false}}};
    schedule.fileConfig = {30, 1, false};
    // The later span comes first on purpose. The comparison below is on the whole list, so the
    // order must be stored as given and not sorted.
    schedule.timeConfig.Tuesday = {{60, 120}, {0, 30}};
    ASSERT_TRUE(db->updateRecordSchedule(schedule));

    // Closing and opening again makes the reads come from the file instead of anything kept in
    // memory.
    db->close();
    ASSERT_TRUE(openDb());
    BackupRecovery backupBack;
    ASSERT_TRUE(db->getBackupRecovery(backupBack));
    EXPECT_EQ(backupBack, backup);
    PatrolPara patrolBack;
    ASSERT_TRUE(db->getPatrolPara(patrolBack));
    EXPECT_EQ(patrolBack, patrol);
    RecordSchedule scheduleBack;
    ASSERT_TRUE(db->getRecordSchedule(scheduleBack));
    EXPECT_EQ(scheduleBack, schedule);
    // Reading into a record that holds spans appends to them.
    ASSERT_TRUE(db->getRecordSchedule(scheduleBack));
    // The record already holds Tuesday's two spans, and the second read adds the same two again: 2
    // + 2 = 4. A caller that wants just the stored schedule has to pass a fresh record.
    EXPECT_EQ(scheduleBack.timeConfig.Tuesday.size(), 4);
}

TEST_F(UserDbTest, EmptyOneRowTablesReadFalseAndLeaveTheRecord)
{
    ASSERT_TRUE(openDb());
    SqliteFile file(path());
    for (const QString &table : {QStringLiteral("SystemConfigTable"), QStringLiteral("BackupRecoveryTable"),
                                 QStringLiteral("PatrolTable"), QStringLiteral("RecordScheduleTable")}) {
        // The rows are deleted while the database is open, since the next open would put the
        // defaults back.
        ASSERT_TRUE(file.exec(QStringLiteral("DELETE FROM ") + table));
    }
    SystemConfig config;
    // A value other than the stored default of 10, so a read that filled in defaults would show up
    // in the comparison below.
    config.time.PatrolInterval = 33;
    const SystemConfig configBefore = config;
    EXPECT_FALSE(db->getSystemConfig(config));
    EXPECT_EQ(config, configBefore);
    BackupRecovery backup;
    backup.globalVideo.VideoType = QStringLiteral("0_1");
    EXPECT_FALSE(db->getBackupRecovery(backup));
    EXPECT_EQ(backup.globalVideo.VideoType, QStringLiteral("0_1"));
    PatrolPara patrol{1, QStringLiteral("g")};
    EXPECT_FALSE(db->getPatrolPara(patrol));
    EXPECT_EQ(patrol, (PatrolPara{1, QStringLiteral("g")}));
    RecordSchedule schedule;
    EXPECT_FALSE(db->getRecordSchedule(schedule));
    EXPECT_EQ(schedule, RecordSchedule());
    // A table without rows gives false but no error line, unlike the dropped tables further down,
    // whose queries fail and are logged.
    EXPECT_EQ(errorLines(), 0);
}

// ---- devices and groups ----

TEST_F(UserDbTest, DevicesAddUpdateAndAppend)
{
    ASSERT_TRUE(openDb());
    const DbDevice first = sampleDevice(QStringLiteral("SN1"));
    // The empty password makes this row cover the case where there is nothing to protect; it must
    // come back empty.
    const DbDevice second = sampleDevice(QStringLiteral("SN2"), QString());
    ASSERT_TRUE(db->addDevice(first));
    ASSERT_TRUE(db->addDevice(second));
    EXPECT_FALSE(db->addDevice(first));  // the key is taken
    EXPECT_EQ(errorLines(), 1);

    // The list starts with one entry of the caller's, and getDevices() appends to it: 1 + 2 = 3.
    // The stored devices follow in the order they were added.
    QList<DbDevice> list{sampleDevice(QStringLiteral("caller's"))};
    ASSERT_TRUE(db->getDevices(list));
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list.at(0).basic.SN, QStringLiteral("caller's"));
    DbDevice firstBack = list.at(1);
    DbDevice expected = first;
    expected.opState.InRecord = false;  // never stored
    EXPECT_EQ(firstBack, expected);
    EXPECT_EQ(list.at(2), second);

    // Basic and advanced parts: every column but SN, OpState and Others.
    DeviceBasic basic = first.basic;
    basic.DeviceName = QStringLiteral("Renamed");
    basic.Password = QStringLiteral("654321");
    // A fresh record, so the update replaces the whole advanced part: the ChannelCount of 4 from
    // sampleDevice() must give way to the default.
    DeviceAdvanced advanced;
    advanced.NetSdkProto = 0;
    // The row is chosen by basic.SN, so this call can't change a serial number.
    ASSERT_TRUE(db->updateDevice(basic, advanced));
    DeviceOpState state;
    state.InPreview = true;
    state.PreviewWindowId = 63;
    ASSERT_TRUE(db->updateDevice(QStringLiteral("SN2"), state));
    // True means that the statement ran, not that a row was changed. A caller can't learn from it
    // whether the device exists.
    ASSERT_TRUE(db->updateDevice(QStringLiteral("missing"), state));  // no row, no change

    const QList<DbDevice> after = devices();
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after.at(0).basic, basic);
    EXPECT_EQ(after.at(0).advanced, advanced);
    // The two overloads must not touch each other's columns: SN1 keeps its state after the basic
    // and advanced update, and SN2 keeps its basic part after the state update.
    EXPECT_EQ(after.at(0).opState, first.opState);
    EXPECT_EQ(after.at(1).basic, second.basic);
    EXPECT_EQ(after.at(1).opState, state);
}

TEST_F(UserDbTest, FailingListQueriesLeaveTheListAlone)
{
    ASSERT_TRUE(openDb());
    ASSERT_TRUE(db->addDevice(sampleDevice(QStringLiteral("SN1"))));
    {
        // The tables are dropped through a second connection while the database stays open, so the
        // next queries fail instead of finding no rows.
        SqliteFile file(path());
        ASSERT_TRUE(file.exec(QStringLiteral("DROP TABLE DeviceTable")));
        ASSERT_TRUE(file.exec(QStringLiteral("DROP TABLE GroupTable")));
    }
    QList<DbDevice> devicesIn{sampleDevice(QStringLiteral("mine"))};
    EXPECT_FALSE(db->getDevices(devicesIn));
    ASSERT_EQ(devicesIn.size(), 1);
    EXPECT_EQ(devicesIn.first().basic.SN, QStringLiteral("mine"));
    QList<GroupPara> groupsIn{GroupPara{QStringLiteral("mine"), {}}};
    EXPECT_FALSE(db->getGroups(groupsIn));
    EXPECT_EQ(groupsIn.size(), 1);
    // One error line for each failing read.
    EXPECT_EQ(errorLines(), 2);
}

TEST_F(UserDbTest, RowsWrittenElsewhereReadByTheRules)
{
    ASSERT_TRUE(openDb());
    SqliteFile file(path());
    // An empty Advanced gives the built-in values; broken JSON changes nothing.
    ASSERT_TRUE(file.exec(QStringLiteral("INSERT INTO DeviceTable (SN, Advanced, OpState) VALUES ('A', '', ?)"),
                          {R"({"PreviewWindowId":5)"}));
    // Column types of another make, numbers where texts belong, long texts.
    const QString longName(100000, QLatin1Char('n'));
    // The columns have TEXT affinity, so SQLite stores the number 42 as the text "42".
    ASSERT_TRUE(file.exec(QStringLiteral("INSERT INTO DeviceTable (SN, DeviceName, Version, Advanced) "
                                         "VALUES ('B', ?, 42, ?)"),
                          {longName, R"({"ChannelCount":"8","StreamCount":1.9})"}));
    const QList<DbDevice> list = devices();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(0).advanced, DeviceAdvanced());
    // The stored JSON lacks its closing brace. The 5 in it isn't picked up; the whole state keeps
    // its defaults.
    EXPECT_EQ(list.at(0).opState, DeviceOpState());
    EXPECT_EQ(list.at(1).basic.DeviceName, longName);
    EXPECT_EQ(list.at(1).basic.Version, QStringLiteral("42"));
    // A number written as text isn't converted: "8" reads as 0, not 8. A fraction is cut, so 1.9
    // gives 1 and not 2, and a key that is absent, as MIRVPVersion is here, gives the built-in
    // value.
    EXPECT_EQ(list.at(1).advanced.ChannelCount, 0);
    EXPECT_EQ(list.at(1).advanced.StreamCount, 1);
    EXPECT_EQ(list.at(1).advanced.MIRVPVersion, 1);
}

TEST_F(UserDbTest, KeysAreBoundNeverSpliced)
{
    ASSERT_TRUE(openDb());
    const QString hostile = QStringLiteral("'); DROP TABLE DeviceTable;--");
    // Neighbours chosen to expose wrong quoting: "ab" is "a'b" with the quote lost, and "a''b" is
    // the same key with the quote doubled. Deleting "a'b" must leave both in place.
    for (const QString &sn : {QStringLiteral("a'b"), QStringLiteral("ab"), QStringLiteral("a''b"), hostile}) {
        DbDevice device = sampleDevice(sn);
        device.basic.DeviceName = hostile;
        ASSERT_TRUE(db->addDevice(device)) << sn.toStdString();
        ASSERT_TRUE(db->addGroup(GroupPara{sn, {}}));
    }
    EXPECT_TRUE(db->deleteDevice(QStringLiteral("a'b")));
    EXPECT_TRUE(db->deleteGroup(QStringLiteral("a'b")));

    QStringList serials;
    for (const DbDevice &device : devices()) {
        serials << device.basic.SN;
        EXPECT_EQ(device.basic.DeviceName, hostile);
    }
    EXPECT_EQ(serials, (QStringList{"ab", "a''b", hostile}));
    QList<GroupPara> groups;
    ASSERT_TRUE(db->getGroups(groups));
    QStringList names;
    for (const GroupPara &group : groups) {
        names << group.name;
    }
    EXPECT_EQ(names, (QStringList{"Default", "ab", "a''b", hostile}));
    // The DROP TABLE text was stored as a key and a name, and all six tables are still there.
    EXPECT_EQ(SqliteFile(path()).tables().size(), 6);

    EXPECT_TRUE(db->deleteDevice(hostile));
    // Three devices were left after the first delete, and the one with the SQL text as its key is
    // now gone too.
    EXPECT_EQ(devices().size(), 2);
}

// ---- protected passwords ----

TEST_F(UserDbTest, PasswordsAreProtectedOnDiskAndClearInMemory)
{
    ASSERT_TRUE(openDb());
    ASSERT_TRUE(db->addDevice(sampleDevice(QStringLiteral("SN1"), QStringLiteral("s3cret-one"))));
    // Becomes the update for SN2 once its serial number is changed below. SN1 then shows a
    // password written by addDevice(), SN2 one written by updateDevice().
    DeviceBasic basic = sampleDevice(QStringLiteral("SN1")).basic;
    ASSERT_TRUE(db->addDevice(sampleDevice(QStringLiteral("SN2"), QStringLiteral("s3cret-two"))));
    basic.SN = QStringLiteral("SN2");
    basic.Password = QStringLiteral("s3cret-three");
    ASSERT_TRUE(db->updateDevice(basic, DeviceAdvanced()));

    SqliteFile file(path());
    const QList<QStringList> stored = file.rows(QStringLiteral("SELECT SN, Password FROM DeviceTable ORDER BY SN"));
    ASSERT_EQ(stored.size(), 2);
    for (const QStringList &row : stored) {
        EXPECT_TRUE(row.at(1).startsWith(QLatin1String("dp1:"))) << row.at(1).toStdString();
        // All three passwords contain "s3cret", so a single search finds any of them, here in the
        // stored text and below in the log.
        EXPECT_FALSE(row.at(1).contains(QLatin1String("s3cret")));
    }
    const QList<DbDevice> list = devices();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(0).basic.Password, QStringLiteral("s3cret-one"));
    EXPECT_EQ(list.at(1).basic.Password, QStringLiteral("s3cret-three"));
    for (const QString &line : log.capture().messages()) {
        EXPECT_FALSE(line.contains(QLatin1String("s3cret"))) << line.toStdString();
    }
}

TEST_F(UserDbTest, OlderPlainPasswordsAreProtectedAtTheNextOpen)
{
    ASSERT_TRUE(openDb());
    SqliteFile file(path());
    // Written past the class, so the password lacks the "dp1:" mark that protected ones carry.
    ASSERT_TRUE(file.exec(QStringLiteral("INSERT INTO DeviceTable (SN, Password) VALUES ('old', '112233')")));
    // Read as it stands while open ...
    ASSERT_EQ(devices().size(), 1);
    EXPECT_EQ(devices().first().basic.Password, QStringLiteral("112233"));
    // Reading alone doesn't rewrite the row; the change to the protected form belongs to the open.
    EXPECT_EQ(file.value(QStringLiteral("SELECT Password FROM DeviceTable")), QStringLiteral("112233"));

    // ... and protected on disk by the next open, still reading the same.
    db->close();
    ASSERT_TRUE(openDb());
    const QString stored = file.value(QStringLiteral("SELECT Password FROM DeviceTable"));
    EXPECT_TRUE(stored.startsWith(QLatin1String("dp1:"))) << stored.toStdString();
    EXPECT_EQ(devices().first().basic.Password, QStringLiteral("112233"));
    EXPECT_EQ(errorLines(), 0);
}

TEST_F(UserDbTest, PasswordUnderAnotherKeyReadsEmpty)
{
    QTemporaryDir elsewhere;
    // A protector with a key path of its own, so its output has the right form but can't be read
    // with the key the database uses.
    ostrel::dataprotect::Protector other((elsewhere.path() + QStringLiteral("/dataprotect.key")).toStdString());
    std::string foreign;
    std::string error;
    ASSERT_TRUE(other.protect("112233", foreign, error));

    ASSERT_TRUE(openDb());
    SqliteFile file(path());
    ASSERT_TRUE(file.exec(QStringLiteral("INSERT INTO DeviceTable (SN, Password) VALUES ('x', ?)"),
                          {QString::fromStdString(foreign)}));
    db->close();
    ASSERT_TRUE(openDb());
    const QList<DbDevice> list = devices();
    ASSERT_EQ(list.size(), 1);
    EXPECT_TRUE(list.first().basic.Password.isEmpty());
    // The device is still listed, with an empty password and one error line. The line is logged
    // once over the reopening and the read together, so a pass that complained at both points
    // would fail here.
    EXPECT_EQ(errorLines(), 1);
    // The open must recognise the text as already protected: it is neither cleared nor protected a
    // second time.
    EXPECT_EQ(file.value(QStringLiteral("SELECT Password FROM DeviceTable")), QString::fromStdString(foreign));
}

TEST_F(UserDbTest, KeyFileOthersCanReadIsRefused)
{
    ASSERT_TRUE(openDb());
    // Stored while the usual key is in use, so there is a row to read once the key is refused.
    ASSERT_TRUE(db->addDevice(sampleDevice(QStringLiteral("SN1"))));

    QTemporaryDir home;
    const QString keyFolder = home.path() + QStringLiteral("/ostrel");
    const QString keyPath = keyFolder + QStringLiteral("/dataprotect.key");
    // The folder has to exist before the key is written, because QFile::open() doesn't create
    // folders.
    QUIHelper::checkPath(keyFolder);
    {
        // The block closes the file, so the key is completely written before its permissions
        // change and it is put to use.
        QFile key(keyPath);
        ASSERT_TRUE(key.open(QIODevice::WriteOnly));
        // The repeated letter lets the log search below find even a fragment of four key bytes.
        key.write(QByteArray(32, 'k'));
    }
    QFile::setPermissions(keyPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    const QString savedHome = ostrel_test::TestApplication::dataHome();
    ostrel_test::useDataHome(home.path());

    // Without a usable key the device isn't stored at all, instead of being stored with a readable
    // password. The list size of 1 below confirms it.
    EXPECT_FALSE(db->addDevice(sampleDevice(QStringLiteral("SN2"))));
    const QList<DbDevice> list = devices();
    // Restored before the first ASSERT that follows, so a failure there can't leave later tests
    // with the refused key.
    ostrel_test::useDataHome(savedHome);

    ASSERT_EQ(list.size(), 1);
    EXPECT_TRUE(list.first().basic.Password.isEmpty());
    // One error that names the key file for the refused add, and one for reading SN1.
    EXPECT_EQ(log.capture().count(keyPath, Logger::Error), 2);
    EXPECT_EQ(log.capture().count(QStringLiteral("kkkk")), 0);
    // The key itself is left as it was.
    QFile key(keyPath);
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    EXPECT_EQ(key.readAll(), QByteArray(32, 'k'));
}

// ---- files that cannot serve ----

TEST_F(UserDbTest, FilesThatAreNoDatabaseAreLeftAlone)
{
    struct Row {
        const char *name;
        QByteArray content;
    };
    QByteArray random(4096, '\0');
    for (int i = 0; i < random.size(); ++i) {
        // A fixed formula in place of real randomness, so a failure can be repeated. It gives 13
        // for i = 0 and 7932 & 0xFF = 252 for i = 1; as 7919 is odd, each run of 256 bytes
        // contains all byte values.
        random[i] = char((i * 7919 + 13) & 0xFF);
    }
    const Row rows[] = {
        {"text", QByteArray("this is a settings file, not a database\n")},
        {"random bytes", random},
        {"damaged header", QByteArray("SQLite format 3\0", 16) + QByteArray(1000, '\x7f')},
    };
    for (const Row &row : rows) {
        // The counts below are per file, so the lines of the round before must go.
        log.capture().clear();
        {
            QFile file(path());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(row.content);
        }
        EXPECT_FALSE(openDb()) << row.name;
        EXPECT_FALSE(db->isOpened()) << row.name;
        EXPECT_EQ(errorLines(), 1) << row.name;
        EXPECT_EQ(log.capture().count(QStringLiteral("throw err 1")), 1) << row.name;
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The refused file must keep its exact bytes. Creating tables in it or replacing it with a
        // new database would destroy what may be someone's data under a wrong name.
        EXPECT_EQ(file.readAll(), row.content) << row.name;
    }
    // A later open of a good file works as usual.
    EXPECT_TRUE(db->open(path(QStringLiteral("good.db")), 1000));
}

TEST_F(UserDbTest, FolderThatDoesNotExistFailsWithCodeOne)
{
    // Fails with the same code as a file that is no database, so the code alone doesn't tell the
    // two apart. The missing folder must not be created on the way.
    EXPECT_FALSE(db->open(dir.filePath(QStringLiteral("missing/user_admin.db")), 1000));
    EXPECT_EQ(log.capture().count(QStringLiteral("throw err 1")), 1);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing"))));
}

TEST_F(UserDbTest, ClosedDatabaseFailsEveryOperation)
{
    // Nothing has been opened in this test, so each call below must notice the closed database by
    // itself and return false.
    SystemConfig config;
    EXPECT_FALSE(db->getSystemConfig(config));
    EXPECT_FALSE(db->updateSystemConfig(config));
    EXPECT_FALSE(db->addDevice(sampleDevice(QStringLiteral("SN1"))));
    QList<DbDevice> list;
    EXPECT_FALSE(db->getDevices(list));
    EXPECT_FALSE(db->deleteGroup(QStringLiteral("Default")));
    // A lower bound, since the exact number of lines per failed call isn't fixed here: five calls
    // fail, and at least four lines are expected.
    EXPECT_GE(errorLines(), 4);
    EXPECT_EQ(config, SystemConfig());
}
