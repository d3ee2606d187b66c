// The login database on real SQLite files: the fresh file and its admin row,
// older schemas and file names, the row operations, protected secrets and
// older clear ones, and calls from two threads.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include "app/appdata.h"
#include "db/ostreldb.h"
#include "ostrel/dataprotect.h"
#include "support/qtprinters.h"
#include "support/settingsfile.h"
#include "support/sqlitefile.h"
#include "support/testapplication.h"
#include "support/threadwarnings.h"
#include "tarvlog/captureappender.h"

namespace {

// Goes into the settings file, is expected back as the admin row's password, and is one of the
// texts no log line may contain.
const char kDefaultPassword[] = "731946";

// Leaves the flags, Others and ModifyTime at their defaults. Without lastLogin the user counts as
// never logged in.
LocalUser user(const QString &name, const QString &password, const QString &lastLogin = QString())
{
    LocalUser u;
    u.UserName = name;
    u.Password = password;
    u.LastLoginTime = lastLogin;
    return u;
}

// Fills every part of the login record and the region with a distinct value, so a swapped or
// dropped field shows up in a round trip. The token expires two hours from now, because what
// reaches the disk is the time left at writing.
PlatformUser account(const QString &name, const QString &lastLogin = QString())
{
    PlatformUser u;
    u.UserName = name;
    u.Password = QStringLiteral("s3cret-cloud");
    u.LastLoginTime = lastLogin;
    u.LoginReq.md5Pwd = QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
    u.LoginReq.countryCode = QStringLiteral("86");
    u.LoginReq.loggedIn = true;
    u.LoginRsp.userId = QStringLiteral("u-1001");
    u.LoginRsp.accessToken = QStringLiteral("s3cret-access");
    u.LoginRsp.refreshToken = QStringLiteral("s3cret-refresh");
    u.LoginRsp.expiresAt = int32_t(QDateTime::currentSecsSinceEpoch() + 7200);
    u.Region.CountryNum = 86;
    u.Region.ApiGwUrl = QStringLiteral("api.example.net");
    u.Region.IotGwUrl = QStringLiteral("wss://iot.example.net");
    u.Region.GlbsUrl = QStringLiteral("https://glbs.example.net");
    return u;
}

// Keeps the order of the list, since the tests compare it with the order the query promises. Works
// for local and cloud users alike, as both have a UserName.
template <class User>
QStringList names(const QList<User> &users)
{
    QStringList list;
    for (const User &u : users) {
        list << u.UserName;
    }
    return list;
}

// The stored text names no zone, so Qt reads it as local time. That matches how the database
// stamps its rows; reading it as UTC would shift the result by the zone's offset.
int64_t storedSeconds(const QString &localTime)
{
    return QDateTime::fromString(localTime, QStringLiteral("yyyy-MM-dd HH:mm:ss")).toSecsSinceEpoch();
}

// Opens a value taken straight from the file with the program's own key, not through OstrelDb, so
// a test can tell what is really on disk. A value that is clear or under another key yields the
// marker text, which makes the comparison fail with a readable message.
QString reveal(const QString &stored)
{
    std::string clear;
    std::string error;
    const QByteArray bytes = stored.toUtf8();
    if (ostrel::dataprotect::unprotect(bytes.toStdString(), clear, error) != ostrel::dataprotect::Status::Ok) {
        return QStringLiteral("<not protected>");
    }
    return QString::fromStdString(clear);
}

// Gives each test its own folder, a settings file with the default password, and a capture of the
// log. Tests drive OstrelDb on that folder, often look at the same file through a separate
// SqliteFile connection, and count error lines to tell a silent outcome from a logged one.
class OstrelDbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings file is a member and so already exists here. The accounts must be loaded
        // before a test opens a database, because open() takes the admin row's password from them.
        AppData::loadAccounts();
        // Drops what loading the accounts logged, so the counts in a test cover only its own
        // actions.
        log->clear();
    }
    // Runs after each test and looks at the lines captured since the last clear. A test that
    // handles a secret not covered by the list has to add it to secrets.
    void TearDown() override
    {
        // No line ever carries a secret.
        for (const QString &line : log->messages()) {
            for (const QString &secret : secrets) {
                EXPECT_FALSE(line.contains(secret)) << line.toStdString();
            }
        }
    }

    QString configDir() const { return dir.filePath(QStringLiteral("config")); }
    QString userDb() const { return dir.filePath(QStringLiteral("config/user.db")); }
    // Counts error lines containing the needle. The default matches the tag of the database's own
    // lines, so errors() == 0 means that the database reported nothing, whatever other parts
    // logged.
    int errors(const QString &needle = QStringLiteral("(ostreldb)")) const
    {
        return log.capture().count(needle, Logger::Error);
    }

    QTemporaryDir dir;
    SettingsFile settings{QByteArray("default_device_password = ") + kDefaultPassword +
                          "\nfactory_test_user = tester01\nfactory_test_password = 0123456789abcdef\n"};
    // Mutable because errors() is const and still needs the capture object.
    mutable ScopedLogCapture log{{QStringLiteral("main")}};
    // Every secret of the tests starts with "s3cret"; md5Pwd is the digest.
    QStringList secrets{QString::fromLatin1(kDefaultPassword), QStringLiteral("s3cret"),
                        QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f0")};
};

}  // namespace

// ---- the fresh file ----

TEST_F(OstrelDbTest, FreshFileHasBothTablesAndTheAdminRow)
{
    OstrelDb db(dir.path());
    EXPECT_EQ(db.databasePath(), userDb());
    ASSERT_TRUE(db.open());
    // A second connection to the file while the database is open: it sees what has been committed,
    // not what OstrelDb holds in memory.
    SqliteFile file(userDb());
    // The declared types are compared as text along with the names and the order. Files already in
    // use have these columns, so a change here needs an upgrade step like the one for Others.
    EXPECT_EQ(file.columns(QStringLiteral("LoginTable")),
              (QStringList{"UserName VARCHAR(20) PRIMARY KEY", "Password VARCHAR(20)", "AutoLogin BOOLEAN",
                           "Rememb BOOLEAN", "Others TEXT", "ModifyTime VARCHAR(30)", "LastLoginTime VARCHAR(30)"}));
    EXPECT_EQ(file.columns(QStringLiteral("PlatformLoginTable")),
              (QStringList{"UserName TEXT PRIMARY KEY", "Password TEXT", "AutoLogin BOOLEAN", "Rememb BOOLEAN",
                           "Others TEXT", "ModifyTime TEXT", "LastLoginTime TEXT", "LoginRecord TEXT", "Region TEXT"}));
    EXPECT_EQ(file.value(QStringLiteral("SELECT COUNT(*) FROM PlatformLoginTable")), QStringLiteral("0"));

    // The positions used below follow the column order just checked: 1 is Password, 4 is Others, 5
    // is ModifyTime.
    const QList<QStringList> rows = file.rows(QStringLiteral("SELECT * FROM LoginTable"));
    ASSERT_EQ(rows.size(), 1);
    const QStringList &admin = rows.first();
    EXPECT_EQ(admin.at(0), QStringLiteral("admin"));
    EXPECT_TRUE(admin.at(1).startsWith(QLatin1String("dp1:")));
    // The prefix alone would not prove the content; opening the value shows that it holds the
    // configured password.
    EXPECT_EQ(reveal(admin.at(1)), QString::fromLatin1(kDefaultPassword));
    EXPECT_EQ(admin.at(2), QStringLiteral("0"));
    EXPECT_EQ(admin.at(3), QStringLiteral("0"));
    EXPECT_EQ(admin.at(4), QStringLiteral(R"({"RemembAutoLogin":false})"));
    const QDateTime modified = QDateTime::fromString(admin.at(5), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    ASSERT_TRUE(modified.isValid()) << admin.at(5).toStdString();
    // Allows two minutes either way, so a slow run does not fail, while a stamp in another zone
    // would be off by far more.
    EXPECT_LE(std::abs(modified.secsTo(QDateTime::currentDateTime())), 120);
    // Tells an empty text from NULL: in SQL, NULL = '' is not true, so a NULL would make the count
    // 0.
    EXPECT_EQ(file.value(QStringLiteral("SELECT COUNT(*) FROM LoginTable WHERE LastLoginTime = ''")),
              QStringLiteral("1"));

    // The same row through the public query: the password arrives clear although the file holds it
    // protected.
    const QList<LocalUser> users = db.queryLocalUsers();
    ASSERT_EQ(users.size(), 1);
    EXPECT_EQ(users.first().Password, QString::fromLatin1(kDefaultPassword));
    EXPECT_FALSE(users.first().AutoLogin);
    EXPECT_EQ(errors(), 0);
}

TEST_F(OstrelDbTest, NoDefaultUserUntilThePasswordIsConfigured)
{
    {
        // Takes the place of the fixture's settings for this block only. The accounts have to be
        // loaded again, since AppData still holds what SetUp read.
        SettingsFile empty("");
        AppData::loadAccounts();
        OstrelDb db(dir.path());
        ASSERT_TRUE(db.open());
        EXPECT_TRUE(db.queryLocalUsers().isEmpty());
        EXPECT_EQ(log->count(QStringLiteral("default_device_password"), Logger::Warning), 2);  // at load and at open
    }
    SettingsFile configured(QByteArray("default_device_password = ") + kDefaultPassword + "\n");
    AppData::loadAccounts();
    // The same folder again, so this opens the file made above with its empty LoginTable. The
    // admin row therefore depends on the table having no users, not on the file being new.
    OstrelDb db(dir.path());
    ASSERT_TRUE(db.open());
    EXPECT_EQ(names(db.queryLocalUsers()), QStringList{"admin"});
}

TEST_F(OstrelDbTest, OlderLoginTableGainsOthers)
{
    // The folder must exist before SQLite can create the file in it, and here no OstrelDb has run
    // yet to make it.
    QDir().mkpath(configDir());
    {
        SqliteFile file(userDb());
        // The same table as today's but without Others. The block closes this connection before
        // the database opens the file and alters the table.
        ASSERT_TRUE(file.exec(QStringLiteral("CREATE TABLE LoginTable ( UserName VARCHAR(20) PRIMARY KEY, Password "
                                             "VARCHAR(20), AutoLogin BOOLEAN, Rememb BOOLEAN, ModifyTime VARCHAR(30), "
                                             "LastLoginTime VARCHAR(30))")));
        // The values follow the column order: 'plain' has AutoLogin 0 and Rememb 1, 'auto' has 1
        // for both.
        ASSERT_TRUE(file.exec(QStringLiteral("INSERT INTO LoginTable VALUES ('plain', 's3cret1', 0, 1, '', '')")));
        ASSERT_TRUE(file.exec(QStringLiteral("INSERT INTO LoginTable VALUES ('auto', 's3cret2', 1, 1, '', '')")));
    }
    OstrelDb db(dir.path());
    ASSERT_TRUE(db.open());
    SqliteFile file(userDb());
    EXPECT_TRUE(file.columns(QStringLiteral("LoginTable")).contains(QStringLiteral("Others TEXT")));
    // Adding the column leaves NULL in existing rows; the upgrade does not fill it in.
    EXPECT_EQ(file.value(QStringLiteral("SELECT COUNT(*) FROM LoginTable WHERE Others IS NULL")), QStringLiteral("2"));
    for (const LocalUser &u : db.queryLocalUsers()) {
        // With Others NULL, RemembAutoLogin is taken from the AutoLogin column: true for 'auto',
        // false for 'plain'.
        EXPECT_EQ(u.Others.RemembAutoLogin, u.UserName == QLatin1String("auto")) << u.UserName.toStdString();
        EXPECT_TRUE(u.Rememb);
    }
    // Older clear passwords read as they stood and are protected on disk now.
    EXPECT_TRUE(file.value(QStringLiteral("SELECT Password FROM LoginTable WHERE UserName = 'plain'"))
                    .startsWith(QLatin1String("dp1:")));
    const QList<LocalUser> users = db.queryLocalUsers();
    // Still two: although a default password is configured, no admin row is added to a table that
    // already has users.
    ASSERT_EQ(users.size(), 2);
    // Both rows have an empty login time, and they come back in the order they were inserted, not
    // by name.
    EXPECT_EQ(users.at(0).Password + users.at(1).Password, QStringLiteral("s3cret1s3cret2"));
}

// ---- row operations ----

TEST_F(OstrelDbTest, NewestLoginFirstAndNeverLast)
{
    OstrelDb db(dir.path());
    ASSERT_TRUE(db.open());
    db.addLocalUser(user(QStringLiteral("never"), QStringLiteral("s3cret")));
    db.addLocalUser(user(QStringLiteral("first"), QStringLiteral("s3cret"), QStringLiteral("2024-03-01 08:00:00")));
    db.addLocalUser(user(QStringLiteral("second"), QStringLiteral("s3cret"), QStringLiteral("2024-03-02 07:00:00")));
    // admin and never share the empty time, and admin was inserted first.
    EXPECT_EQ(names(db.queryLocalUsers()), (QStringList{"second", "first", "admin", "never"}));

    // Stamps the current time, which is later than both March 2024 logins, so the last row moves
    // to the front.
    db.updateLocalLoginTime(QStringLiteral("never"));
    EXPECT_EQ(names(db.queryLocalUsers()).first(), QStringLiteral("never"));
    EXPECT_EQ(errors(), 0);
}

TEST_F(OstrelDbTest, AddAndModifyKeepTheirColumns)
{
    OstrelDb db(dir.path());
    ASSERT_TRUE(db.open());
    // Twice the 20 characters that VARCHAR(20) declares. SQLite does not enforce the length, so
    // the text must come back whole; cutting it would also change the key the row is found by.
    const QString longName(40, QLatin1Char('n'));
    const QString longPassword = QStringLiteral("s3cret") + QString(40, QLatin1Char('p'));
    LocalUser added = user(longName, longPassword, QStringLiteral("2024-03-01 08:00:00"));
    // Old enough that it cannot equal the time of the add.
    added.ModifyTime = QStringLiteral("1999-01-01 00:00:00");
    added.Rememb = true;
    db.addLocalUser(added);

    QList<LocalUser> users = db.queryLocalUsers();
    ASSERT_EQ(users.first().UserName, longName);
    EXPECT_EQ(users.first().Password, longPassword);
    EXPECT_TRUE(users.first().Rememb);
    EXPECT_NE(users.first().ModifyTime, added.ModifyTime);  // the add stamps its own time
    EXPECT_EQ(users.first().LastLoginTime, added.LastLoginTime);

    // Starts from the row as read, so UserName still names it; modifyLocalUser finds the row by
    // that name.
    LocalUser changed = users.first();
    changed.Password = QStringLiteral("s3cret-new");
    changed.AutoLogin = true;
    changed.Rememb = false;
    // Set only to show that a modify ignores it: the login time changes through
    // updateLocalLoginTime, so saving a stale copy of a user cannot overwrite it.
    changed.LastLoginTime = QStringLiteral("2030-01-01 00:00:00");
    db.modifyLocalUser(changed);
    users = db.queryLocalUsers();
    EXPECT_EQ(users.first().Password, QStringLiteral("s3cret-new"));
    EXPECT_TRUE(users.first().AutoLogin);
    EXPECT_TRUE(users.first().Others.RemembAutoLogin);  // follows AutoLogin
    EXPECT_FALSE(users.first().Rememb);
    EXPECT_EQ(users.first().LastLoginTime, QStringLiteral("2024-03-01 08:00:00"));  // kept
    EXPECT_EQ(errors(), 0);

    // A name that is taken: logged, the row stays.
    db.addLocalUser(user(longName, QStringLiteral("s3cret-other")));
    // UserName is the primary key, so the insert fails. The add returns nothing to its caller; the
    // error line is the only sign of it.
    EXPECT_EQ(errors(), 1);
    EXPECT_EQ(db.queryLocalUsers().first().Password, QStringLiteral("s3cret-new"));

    // A name without a row: nothing changes, nothing is logged.
    const QList<LocalUser> before = db.queryLocalUsers();
    // An UPDATE that matches no row is a success in SQL, so a missing user passes silently and
    // none is created.
    db.modifyLocalUser(user(QStringLiteral("nobody"), QStringLiteral("s3cret")));
    db.updateLocalLoginTime(QStringLiteral("nobody"));
    EXPECT_EQ(db.queryLocalUsers(), before);
    EXPECT_EQ(errors(), 1);
}

// Covers both closed states, before the first open and after close(). Reads answer with an empty
// result and log nothing, while writes log an error because the caller's data is lost.
TEST_F(OstrelDbTest, ClosedDatabase)
{
    OstrelDb db(dir.path());
    // The object exists but open() has not been called; the constructor alone does not open the
    // file.
    EXPECT_TRUE(db.queryLocalUsers().isEmpty());
    EXPECT_EQ(log->messages().size(), 0) << log->messages().join(QLatin1Char('\n')).toStdString();
    db.addLocalUser(user(QStringLiteral("x"), QStringLiteral("s3cret")));
    EXPECT_EQ(errors(QStringLiteral("db not open")), 1);
    EXPECT_FALSE(db.isPlatformUserExist(QStringLiteral("x")));

    ASSERT_TRUE(db.open());
    db.close();
    // Clearing here lets the counts below start from zero for the state after close().
    log->clear();
    EXPECT_TRUE(db.queryLocalUsers().isEmpty());
    EXPECT_EQ(log->messages().size(), 0);
    db.modifyLocalUser(user(QStringLiteral("admin"), QStringLiteral("s3cret")));
    EXPECT_EQ(errors(QStringLiteral("db not open")), 1);
}

TEST_F(OstrelDbTest, CloudAccountRowsByName)
{
    OstrelDb db(dir.path());
    ASSERT_TRUE(db.open());
    SqliteFile file(userDb());
    // Inserted past OstrelDb with few columns, leaving the rest NULL. The name is bound to the
    // placeholder, so its apostrophe needs no escaping.
    ASSERT_TRUE(file.exec(QStringLiteral("INSERT INTO PlatformLoginTable (UserName, LastLoginTime) VALUES (?, '')"),
                          {QStringLiteral("o'brien@example.com")}));
    EXPECT_TRUE(db.isPlatformUserExist(QStringLiteral("o'brien@example.com")));
    // The whole name has to match; a prefix is not enough.
    EXPECT_FALSE(db.isPlatformUserExist(QStringLiteral("o'brien")));
    // Pasted into the statement as text, this name would turn the condition into one that is true
    // for each row. Bound as a value it is just a name nobody has.
    EXPECT_FALSE(db.isPlatformUserExist(QStringLiteral("' OR '1'='1")));
    // The update must take the name as a bound value too, or the apostrophe would end the string
    // early and the statement would fail.
    db.updatePlatformLoginTime(QStringLiteral("o'brien@example.com"));
    EXPECT_FALSE(file.value(QStringLiteral("SELECT LastLoginTime FROM PlatformLoginTable")).isEmpty());
}

TEST_F(OstrelDbTest, CloudAccountRoundTripAndOnDisk)
{
    OstrelDb db(dir.path());
    ASSERT_TRUE(db.open());
    PlatformUser added = account(QStringLiteral("cloud@example.com"), QStringLiteral("2024-03-01 08:00:00"));
    added.ModifyTime = QStringLiteral("1999-01-01 00:00:00");
    added.Rememb = true;
    db.addPlatformUser(added);

    const QList<PlatformUser> users = db.queryPlatformUsers();
    ASSERT_EQ(users.size(), 1);
    PlatformUser expected = added;
    // The other fields must return exactly, the expiry included: with write time T and expiry E
    // the file keeps E - T, and reading adds the row's T again.
    expected.ModifyTime = users.first().ModifyTime;  // the add stamps its own time
    EXPECT_NE(expected.ModifyTime, added.ModifyTime);
    EXPECT_EQ(users.first(), expected);

    SqliteFile file(userDb());
    // Reads the raw columns in the order 0 Password, 1 LoginRecord, 2 Region, 3 ModifyTime. If the
    // query gives no row, value(0) returns an empty list and the size check below stops the test.
    const QStringList row = file.rows(QStringLiteral("SELECT Password, LoginRecord, Region, ModifyTime FROM "
                                                     "PlatformLoginTable"))
                                .value(0);
    ASSERT_EQ(row.size(), 4);
    EXPECT_TRUE(row.at(0).startsWith(QLatin1String("dp1:")));
    EXPECT_TRUE(row.at(1).startsWith(QLatin1String("dp1:")));
    EXPECT_EQ(reveal(row.at(0)), QStringLiteral("s3cret-cloud"));
    // The record keeps the seconds the token had left when the row was written.
    const qint64 left = added.LoginRsp.expiresAt - storedSeconds(row.at(3));
    // If the row was written one second after the account was made, the record says 7199, not
    // 7200. The expected number is therefore worked out from the stored ModifyTime and not fixed.
    EXPECT_EQ(reveal(row.at(1)),
              QStringLiteral(R"({"MD5Pwd":"0f1e2d3c4b5a69788796a5b4c3d2e1f0","CountryCode":"86","LoggedIn":true,)"
                             R"("UserID":"u-1001","AccessToken":"s3cret-access","RefreshToken":"s3cret-refresh",)"
                             R"("ExpiresIn":%1})")
                  .arg(left));
    // The region is stored as clear JSON, unlike the password and the login record, as it holds a
    // country number and server addresses only.
    EXPECT_EQ(row.at(2), QStringLiteral(R"({"CountryNum":86,"ApiGwUrl":"api.example.net","IotGwUrl":)"
                                        R"("wss://iot.example.net","GlbsUrl":"https://glbs.example.net"})"));
    EXPECT_EQ(errors(), 0);
}

TEST_F(OstrelDbTest, CloudAccountOrderAddAndModify)
{
    OstrelDb db(dir.path());
    ASSERT_TRUE(db.open());
    db.addPlatformUser(account(QStringLiteral("never")));
    db.addPlatformUser(account(QStringLiteral("first"), QStringLiteral("2024-03-01 08:00:00")));
    db.addPlatformUser(account(QStringLiteral("second"), QStringLiteral("2024-03-02 07:00:00")));
    // Same rule as for local users: the newest login first, an empty time last. Index 1 is
    // therefore "first", the row changed below.
    EXPECT_EQ(names(db.queryPlatformUsers()), (QStringList{"second", "first", "never"}));

    // A refresh writes a new expiry and a logout the logged-out state; the
    // last login stays.
    PlatformUser changed = db.queryPlatformUsers().at(1);
    // The modify happens later than the add, so the seconds left have to be counted from the
    // ModifyTime this write stores. Counted from the older one, the expiry would come back
    // shifted.
    changed.LoginRsp.expiresAt += 3600;
    changed.LoginRsp.accessToken = QStringLiteral("s3cret-access-2");
    changed.LoginReq.loggedIn = false;
    changed.AutoLogin = true;
    changed.Region.CountryNum = 1;
    changed.LastLoginTime = QStringLiteral("2030-01-01 00:00:00");
    const QString longName(40, QLatin1Char('n'));
    changed.Password = QStringLiteral("s3cret") + QString(40, QLatin1Char('p'));
    db.modifyPlatformUser(changed);
    // Still at index 1, because the 2030 login time in the changed copy is not written.
    const PlatformUser read = db.queryPlatformUsers().at(1);
    EXPECT_EQ(read.UserName, QStringLiteral("first"));
    EXPECT_EQ(read.LastLoginTime, QStringLiteral("2024-03-01 08:00:00"));
    EXPECT_EQ(read.Password, changed.Password);
    EXPECT_EQ(read.LoginRsp, changed.LoginRsp);
    EXPECT_EQ(read.LoginReq, changed.LoginReq);
    EXPECT_EQ(read.Region, changed.Region);
    EXPECT_TRUE(read.Others.RemembAutoLogin);  // follows AutoLogin
    EXPECT_EQ(errors(), 0);

    // A taken name: logged, the row stays. A name without a row: nothing.
    PlatformUser duplicate = account(QStringLiteral("first"));
    duplicate.Password = QStringLiteral("s3cret-other");
    db.addPlatformUser(duplicate);
    EXPECT_EQ(errors(), 1);
    // Taken after the failed add, so the comparison below covers just the two calls for the
    // missing name.
    const QList<PlatformUser> before = db.queryPlatformUsers();
    EXPECT_EQ(before.at(1).Password, changed.Password);
    db.modifyPlatformUser(account(QStringLiteral("nobody")));
    db.updatePlatformLoginTime(QStringLiteral("nobody"));
    EXPECT_EQ(db.queryPlatformUsers(), before);
    EXPECT_EQ(errors(), 1);

    // Long names round-trip.
    db.addPlatformUser(account(longName, QStringLiteral("2031-01-01 00:00:00")));
    EXPECT_EQ(db.queryPlatformUsers().first().UserName, longName);
}

TEST_F(OstrelDbTest, ClosedDatabaseCloudAccounts)
{
    OstrelDb db(dir.path());
    EXPECT_TRUE(db.queryPlatformUsers().isEmpty());
    EXPECT_EQ(log->messages().size(), 0);
    db.addPlatformUser(account(QStringLiteral("x")));
    db.modifyPlatformUser(account(QStringLiteral("x")));
    // One line for each of the two writes.
    EXPECT_EQ(errors(QStringLiteral("db not open")), 2);
    ASSERT_TRUE(db.open());
    db.close();
    log->clear();
    EXPECT_TRUE(db.queryPlatformUsers().isEmpty());
    EXPECT_EQ(log->messages().size(), 0);
}

// A damaged column must cost only its own content: the account is still listed, with defaults in
// place of what cannot be read.
TEST_F(OstrelDbTest, DamagedCloudAccountColumnsReadAsDefaults)
{
    QTemporaryDir elsewhere;
    // A protector with its own key file in another folder. What it protects has the right form,
    // but the program's key cannot open it, like a database copied from elsewhere.
    ostrel::dataprotect::Protector other((elsewhere.path() + QStringLiteral("/k")).toStdString());
    std::string foreign;
    std::string error;
    ASSERT_TRUE(other.protect(R"({"AccessToken":"s3cret-foreign"})", foreign, error));
    OstrelDb db(dir.path());
    ASSERT_TRUE(db.open());
    SqliteFile file(userDb());
    struct Row {
        const char *name;
        QVariant record;
        QVariant region;
        QVariant others;
        int errorLines;
    };
    // Only the value that cannot be unprotected logs an error. Broken JSON, wrong value types and
    // NULL read as defaults in silence, so their count is 0.
    const Row rows[] = {
        {"foreign key", QString::fromStdString(foreign), QStringLiteral("{}"), QStringLiteral("{}"), 1},
        {"garbage", QStringLiteral("{\"MD5Pwd\":"), QStringLiteral("\x01\xff["), QStringLiteral("[1,2"), 0},
        {"wrong types", QStringLiteral(R"({"UserID":5,"LoggedIn":"true","ExpiresIn":"9"})"),
         QStringLiteral(R"({"CountryNum":"86","ApiGwUrl":1})"), QStringLiteral(R"({"RemembAutoLogin":1})"), 0},
        {"nulls", QVariant(), QVariant(), QVariant(), 0},
    };
    for (const Row &row : rows) {
        // Each case starts from an empty table, so the query returns just the row under test.
        ASSERT_TRUE(file.exec(QStringLiteral("DELETE FROM PlatformLoginTable")));
        ASSERT_TRUE(file.exec(QStringLiteral("INSERT INTO PlatformLoginTable (UserName, Password, AutoLogin, Rememb, "
                                             "Others, ModifyTime, LastLoginTime, LoginRecord, Region) VALUES "
                                             "(?, '', 0, 0, ?, '2024-03-01 08:00:00', '', ?, ?)"),
                              {QString::fromLatin1(row.name), row.others, row.record, row.region}))
            << file.lastError().toStdString();
        log->clear();
        const QList<PlatformUser> users = db.queryPlatformUsers();
        ASSERT_EQ(users.size(), 1) << row.name;
        const PlatformUser &u = users.first();
        EXPECT_EQ(u.LoginReq, QorvLoginReq()) << row.name;
        // Checks the two fields and not the whole reply: an ExpiresIn of the wrong type counts as
        // zero seconds left, which makes the expiry the row's ModifyTime and not 0.
        EXPECT_TRUE(u.LoginRsp.userId.isEmpty() && u.LoginRsp.accessToken.isEmpty()) << row.name;
        EXPECT_EQ(u.Region.CountryNum, 0) << row.name;
        EXPECT_TRUE(u.Region.ApiGwUrl.isEmpty()) << row.name;
        EXPECT_FALSE(u.Others.RemembAutoLogin) << row.name;
        EXPECT_EQ(errors(), row.errorLines) << row.name;
    }
    secrets << QStringLiteral("s3cret-foreign");
}

// ---- protected secrets ----

TEST_F(OstrelDbTest, OlderCloudAccountSecretsAreProtectedAtOpen)
{
    OstrelDb db(dir.path());
    ASSERT_TRUE(db.open());
    // Opened and closed once only to create the tables; the old-style rows are then written into
    // them while the database is closed.
    db.close();
    const QString record = QStringLiteral(R"({"MD5Pwd":"ab","AccessToken":"s3cret-token","ExpiresIn":3600})");
    {
        SqliteFile file(userDb());
        // A letter outside ASCII shows that the decoded bytes are read as UTF-8; as Latin-1 it
        // would come back as two characters.
        const QString encoded = QString::fromLatin1(QStringLiteral("s3cret-\u00fc").toUtf8().toBase64());
        ASSERT_TRUE(file.exec(QStringLiteral("INSERT INTO PlatformLoginTable (UserName, Password, LoginRecord) "
                                             "VALUES ('b64', ?, ?), ('plain', 's3cret!*', ''), ('empty', '', NULL)"),
                              {encoded, record}));
    }
    secrets << QStringLiteral("s3cret-token");
    ASSERT_TRUE(db.open());
    SqliteFile file(userDb());
    const QList<QStringList> rows =
        file.rows(QStringLiteral("SELECT UserName, Password, LoginRecord FROM PlatformLoginTable ORDER BY rowid"));
    ASSERT_EQ(rows.size(), 3);
    // The Base64 layer is gone: what is protected is the password itself.
    EXPECT_EQ(reveal(rows.at(0).at(1)), QStringLiteral("s3cret-\u00fc"));
    // The record is protected character for character. Its ExpiresIn stays 3600, since the upgrade
    // does not decode and encode it again.
    EXPECT_EQ(reveal(rows.at(0).at(2)), record);
    EXPECT_EQ(reveal(rows.at(1).at(1)), QStringLiteral("s3cret!*"));  // not Base64: as it stood
    EXPECT_TRUE(rows.at(1).at(2).isEmpty());
    EXPECT_TRUE(rows.at(2).at(1).isEmpty());
    // NULL stays NULL and does not become an empty text.
    EXPECT_TRUE(rows.at(2).at(2).isNull());

    // Read back clear, the expiry counted from when the row was written.
    const QList<PlatformUser> users = db.queryPlatformUsers();
    ASSERT_EQ(users.size(), 3);
    for (const PlatformUser &u : users) {
        if (u.UserName == QLatin1String("b64")) {
            EXPECT_EQ(u.Password, QStringLiteral("s3cret-\u00fc"));
            EXPECT_EQ(u.LoginReq.md5Pwd, QStringLiteral("ab"));
            EXPECT_EQ(u.LoginRsp.accessToken, QStringLiteral("s3cret-token"));
            EXPECT_EQ(u.LoginRsp.expiresAt, 3600);  // no ModifyTime: counted from 1970, long expired
        } else {
            // An empty or NULL record has no ExpiresIn, so the expiry is 0 along with the empty
            // tokens.
            EXPECT_EQ(u.LoginRsp, QorvLoginRsp()) << u.UserName.toStdString();
        }
    }

    // Reopening leaves protected values alone.
    db.close();
    ASSERT_TRUE(db.open());
    // The protected texts are compared as stored, so a second round of protection would show here
    // even if the values still read back right.
    EXPECT_EQ(SqliteFile(userDb()).rows(QStringLiteral("SELECT UserName, Password, LoginRecord FROM "
                                                       "PlatformLoginTable ORDER BY rowid")),
              rows);
}

TEST_F(OstrelDbTest, PasswordUnderAnotherKeyReadsEmpty)
{
    QTemporaryDir elsewhere;
    ostrel::dataprotect::Protector other((elsewhere.path() + QStringLiteral("/k")).toStdString());
    std::string foreign;
    std::string error;
    ASSERT_TRUE(other.protect("s3cret", foreign, error));
    OstrelDb db(dir.path());
    ASSERT_TRUE(db.open());
    SqliteFile file(userDb());
    // No WHERE is needed: the admin row is the only one in a fresh file.
    ASSERT_TRUE(file.exec(QStringLiteral("UPDATE LoginTable SET Password = ?"), {QString::fromStdString(foreign)}));
    const QList<LocalUser> users = db.queryLocalUsers();
    ASSERT_EQ(users.size(), 1);
    // The protected text itself must not be handed out as if it were the password. The user stays
    // in the list, and the error line tells why the password is empty.
    EXPECT_TRUE(users.first().Password.isEmpty());
    EXPECT_EQ(errors(), 1);
}

// ---- files ----

TEST_F(OstrelDbTest, LegacyFileIsMovedIn)
{
    struct Row {
        const char *name;
        bool userDbExists;
        bool danglingLink;
        bool legacyKept;
        int errorLines;
    };
    const Row rows[] = {
        {"legacy alone", false, false, false, 0},
        {"beside user.db", true, false, false, 0},
        {"copy fails", false, true, true, 1},
    };
    for (const Row &row : rows) {
        QTemporaryDir app;
        const QString config = app.filePath(QStringLiteral("config"));
        QDir().mkpath(config);
        const QString legacy = config + QStringLiteral("/iostrel.db");
        const QString current = config + QStringLiteral("/user.db");
        const QByteArray legacyBytes = QByteArrayLiteral("legacy login file");
        {
            QFile file(legacy);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(legacyBytes);
        }
        if (row.userDbExists) {
            QFile file(current);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("current");
        }
        if (row.danglingLink) {
            // The link points into a folder that does not exist. An existence check follows the
            // link and reports no file, so the move is tried, and the copy then fails because the
            // target cannot be created.
            ASSERT_EQ(::symlink(app.filePath(QStringLiteral("missing/folder/user.db")).toUtf8().constData(),
                                current.toUtf8().constData()),
                      0);
        }
        log->clear();
        OstrelDb db(app.path());
        EXPECT_EQ(QFile::exists(legacy), row.legacyKept) << row.name;
        EXPECT_EQ(errors(), row.errorLines) << row.name;
        if (!row.danglingLink) {
            QFile file(current);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << row.name;
            // An existing user.db wins: it keeps its content and the old file's bytes are not
            // used. Otherwise user.db holds exactly the old bytes.
            EXPECT_EQ(file.readAll(), row.userDbExists ? QByteArray("current") : legacyBytes) << row.name;
        } else {
            // The failed copy must leave the link as it was and must not create the missing
            // folder. The old file is still the only copy of the logins.
            EXPECT_TRUE(QFileInfo(current).isSymLink());
            EXPECT_FALSE(QFile::exists(app.filePath(QStringLiteral("missing"))));
        }
    }
}

TEST_F(OstrelDbTest, FileThatIsNoDatabase)
{
    QDir().mkpath(configDir());
    // These bytes lack the header SQLite expects. SQLite notices this when it first reads the
    // file, not when it opens the handle, so open() has to report failures from its first
    // statements too.
    const QByteArray garbage(3000, '\x5a');
    {
        QFile file(userDb());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    OstrelDb db(dir.path());
    EXPECT_FALSE(db.open());
    EXPECT_FALSE(db.isOpened());
    EXPECT_EQ(errors(QStringLiteral("throw 1")), 1);
    EXPECT_EQ(errors(), 1);
    QFile file(userDb());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file is neither replaced nor emptied, so whatever it holds can still be looked at by
    // hand.
    EXPECT_EQ(file.readAll(), garbage);
    // After a failed open the object behaves like a closed one: writes are refused with a log
    // line.
    db.addLocalUser(user(QStringLiteral("x"), QStringLiteral("s3cret")));
    EXPECT_EQ(errors(QStringLiteral("db not open")), 1);
}

// ---- two threads ----

TEST_F(OstrelDbTest, GuiThreadAndWorkerWriteAtOnce)
{
    // Collects the thread warnings from before the database is made until the final check, so that
    // opening is covered as well.
    const ThreadWarnings warnings;
    OstrelDb db(dir.path());
    ASSERT_TRUE(db.open());
    constexpr int kUsers = 30;
    // Calls the same OstrelDb object from a second thread, with names of its own so that the two
    // threads never compete for a key. db is captured by reference, so the worker has to finish
    // before db is destroyed.
    std::unique_ptr<QThread> worker(QThread::create([&db] {
        for (int i = 0; i < kUsers; ++i) {
            db.addLocalUser(user(QStringLiteral("worker%1").arg(i), QStringLiteral("s3cret")));
            db.modifyLocalUser(user(QStringLiteral("worker%1").arg(i), QStringLiteral("s3cret-w")));
            db.queryLocalUsers();
        }
    }));
    worker->start();
    for (int i = 0; i < kUsers; ++i) {
        db.addLocalUser(user(QStringLiteral("gui%1").arg(i), QStringLiteral("s3cret")));
        db.updateLocalLoginTime(QStringLiteral("gui%1").arg(i));
    }
    // Joins the worker before the rows are counted; a deadlock between the threads shows as a
    // failure after 60 seconds rather than a hang.
    ASSERT_TRUE(worker->wait(60000));
    const QList<LocalUser> users = db.queryLocalUsers();
    // The admin row plus 30 users from each thread, 61 in all. A lost insert would make it fewer.
    EXPECT_EQ(users.size(), 1 + 2 * kUsers);
    for (const LocalUser &u : users) {
        if (u.UserName.startsWith(QLatin1String("worker"))) {
            // Each worker user is added and then modified by the same thread, so the second
            // password must stand; the first one would mean a lost update.
            EXPECT_EQ(u.Password, QStringLiteral("s3cret-w"));
        } else if (u.UserName.startsWith(QLatin1String("gui"))) {
            EXPECT_FALSE(u.LastLoginTime.isEmpty());
        }
    }
    EXPECT_EQ(errors(), 0);
    // Qt warns when a database connection is used from a thread other than the one that created
    // it, which an error count alone would not reveal.
    EXPECT_TRUE(warnings.seen().isEmpty()) << warnings.seen().join(QLatin1Char('\n')).toStdString();
}
