// The database helper on real SQLite files, the configuration of the other
// engines' connections, the SQL builders and the failure log.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlResult>
#include <QSqlTableModel>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>

#include <mutex>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testsupport/otheruser.h"
#include "db/dbhelper.h"
#include "helper/quihelper.h"
#include "testgui/helpertest.h"

namespace {

// ---- captured critical log ----

std::mutex logMutex;
// Guarded by logMutex, because Qt calls the message handler on whichever thread logs.
QStringList capturedLog;

// The message type is ignored, so debug output and warnings are kept as well as critical messages.
// An empty capture therefore means that nothing at all was logged through Qt.
void captureMessages(QtMsgType, const QMessageLogContext &, const QString &message)
{
    std::lock_guard<std::mutex> lock(logMutex);
    capturedLog << message;
}

// Collects Qt's messages for as long as the object lives. The handler is global to the process, so
// nested captures would have to end in reverse order for each to put the right handler back, and
// they would share one list.
class LogCapture
{
public:
    LogCapture()
    {
        // The list is emptied under the same lock, before the handler goes in, so that messages of
        // an earlier capture cannot turn up in this one.
        std::lock_guard<std::mutex> lock(logMutex);
        capturedLog.clear();
        previous = qInstallMessageHandler(captureMessages);
    }
    ~LogCapture() { qInstallMessageHandler(previous); }

    QString text() const
    {
        std::lock_guard<std::mutex> lock(logMutex);
        return capturedLog.join(QLatin1Char('\n'));
    }

private:
    QtMessageHandler previous = nullptr;
};

// A port on 127.0.0.1 where nothing listens.
int closedPort()
{
    // Port 0 lets the system pick a free port. Once the server is closed the number has no
    // listener and a connection to it is refused, but nothing reserves it, so use it soon.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const int port = server.serverPort();
    server.close();
    return port;
}

// ---- fixtures over a SQLite file made from the template ----

class SqliteTest : public ::testing::Test
{
protected:
    // The path does not exist yet, so initDatabase has to create the file; its table t, with the
    // columns id, name and pwd, comes from there and not from the tests. The UUID keeps connection
    // names apart, since Qt's list of connections is process-wide and a name used twice replaces
    // the earlier connection.
    void SetUp() override
    {
        helpertest::ensureApp();
        ASSERT_TRUE(dir.isValid());
        info.connName = QStringLiteral("sqlite-") + QUIHelper::getUuid();
        info.dbName = dir.path() + QStringLiteral("/user.db");
        ASSERT_TRUE(DbHelper::initDatabase(false, QStringLiteral("SQLITE"), db, info));
        ASSERT_TRUE(db.open());
    }
    void TearDown() override
    {
        db.close();
        // removeDatabase expects that no QSqlDatabase object still refers to the connection and
        // warns otherwise, so the member is emptied first.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(info.connName);
    }

    // Returns -1 when the query fails, so that a missing table cannot pass for an empty one. The
    // name goes into the statement as it is, so callers pass plain table names.
    int count(const QString &table)
    {
        QSqlQuery query(db);
        return query.exec(QStringLiteral("select count(*) from ") + table) && query.next() ? query.value(0).toInt()
                                                                                         : -1;
    }

    // Declared first and so destroyed last: the folder with the database file goes after the
    // connection handle.
    QTemporaryDir dir;
    DbInfo info;
    QSqlDatabase db;
};

TEST(DbTemplate, MissingAndEmptyFilesGetTheTemplate)
{
    helpertest::ensureApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString empty = dir.path() + QStringLiteral("/empty.db");
    // The temporary QFile creates the file and closes it at the end of the statement, which leaves
    // a file of 0 bytes. SQLite would accept that as a valid empty database, so it has to be
    // recognised by its size or content.
    ASSERT_TRUE(QFile(empty).open(QIODevice::WriteOnly));
    for (const QString &path : {dir.path() + QStringLiteral("/missing.db"), empty}) {
        DbInfo info;
        info.connName = QStringLiteral("template-") + QUIHelper::getUuid();
        info.dbName = path;
        {
            // The inner scope ends db and query before removeDatabase is called for their
            // connection.
            QSqlDatabase db;
            ASSERT_TRUE(DbHelper::initDatabase(false, QStringLiteral("SQLITE"), db, info));
            EXPECT_EQ(db.driverName(), QStringLiteral("QSQLITE"));
            EXPECT_EQ(db.databaseName(), path);
            ASSERT_TRUE(db.open()) << path.toStdString();
            QSqlQuery query(db);
            // A database that SQLite creates on opening would open just as well but has no such
            // table. Reading the row tells a copy of the template from a new file.
            ASSERT_TRUE(query.exec(QStringLiteral("select v from template_marker")));
            ASSERT_TRUE(query.next());
            EXPECT_EQ(query.value(0).toString(), QStringLiteral("from-template"));
            // Owner read and write, whatever the resource's own mode.
            EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadOwner | QFile::WriteOwner),
                      QFile::ReadOwner | QFile::WriteOwner);
            // A real write is tested besides the mode bits, because each can succeed without the
            // other: root, for one, may write whatever the mode says.
            EXPECT_TRUE(query.exec(QStringLiteral("insert into t(name) values('w')")));
            db.close();
        }
        QSqlDatabase::removeDatabase(info.connName);
    }
}

// As another user: the copy this user gets must open for writing.
const char kUserChild[] = "dbuser";

// Runs in the process that CopyOpensReadWriteForANonRootUser starts; the DISABLED_ prefix keeps it
// out of ordinary runs. The path of the database comes in through VARNEL_TEST_DB, and the file
// does not exist until initDatabase makes it here, so it belongs to this process's user.
TEST(DbChild, DISABLED_OpenAsThisUser)
{
    ASSERT_TRUE(helpertest::isChild(kUserChild));
    helpertest::ensureApp();
    DbInfo info;
    info.connName = QStringLiteral("child");
    info.dbName = QString::fromLocal8Bit(qgetenv("VARNEL_TEST_DB"));
    QSqlDatabase db;
    ASSERT_TRUE(DbHelper::initDatabase(false, QStringLiteral("SQLITE"), db, info));
    ASSERT_TRUE(db.open());
    EXPECT_TRUE(DbHelper::execSql(QStringLiteral("insert into t(name) values(?)"), {QStringLiteral("child")}, db));
    db.close();
}

// The identity changes in a separate process, since a change in this one would stay in force for
// the tests that follow. The child makes the copy and writes to it; afterwards the parent checks
// the file's owner and mode from outside.
TEST(DbTemplate, CopyOpensReadWriteForANonRootUser)
{
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    const passwd *nobody = ::getpwnam("nobody");
    // Changing to another user takes root's rights, so an ordinary run skips here.
    if (::geteuid() != 0 || setpriv.isEmpty() || !nobody) {
        GTEST_SKIP() << "needs root, setpriv and the user nobody to run as another user";
    }
    if (!ostrel::testsupport::buildReachableByOtherUsers()) {
        GTEST_SKIP() << "the build lies in a folder other users cannot enter";
    }
    if (::access(QFile::encodeName(helpertest::selfExe()).constData(), X_OK) != 0) {
        GTEST_SKIP() << "test program not reachable";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // QTemporaryDir creates its folder for the owner alone. Without the new owner the child could
    // neither enter it nor create the database there.
    ASSERT_EQ(::chown(QFile::encodeName(dir.path()).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    const QString path = dir.path() + QStringLiteral("/nobody.db");

    QProcessEnvironment env = helpertest::childEnvironment(kUserChild);
    env.insert(QStringLiteral("VARNEL_TEST_DB"), path);
    // Matters only in a build with AddressSanitizer, where a leak report would change the child's
    // exit code; leaks are not what this test is about.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    // HOME leads to a folder that the child owns, so files written beneath it do not depend on
    // root's home folder.
    env.insert(QStringLiteral("HOME"), dir.path());
    // --clear-groups drops the supplementary groups inherited from root, which could otherwise
    // grant the child access that nobody does not have.
    QStringList args = {QStringLiteral("--reuid=%1").arg(nobody->pw_uid), QStringLiteral("--regid=%1").arg(nobody->pw_gid),
                        QStringLiteral("--clear-groups"), helpertest::selfExe()};
    args << helpertest::childArgs(QStringLiteral("DbChild.DISABLED_OpenAsThisUser"));
    const helpertest::ChildResult child = helpertest::runProcess(setpriv, args, env, dir.path());
    ASSERT_TRUE(child.finished) << child.output.constData();
    // A refusal while the database file is still missing is taken as the program not being able to
    // run there, which says nothing about the copy. Once the file exists, the same message no
    // longer excuses a failure.
    if (child.output.contains("Permission denied") && !QFileInfo::exists(path)) {
        GTEST_SKIP() << "the other user cannot run the test program here: " << child.output.constData();
    }
    EXPECT_EQ(child.exitCode, 0) << child.output.constData();

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The two checks belong together: the mask 0600 asks for read and write for the owner, which
    // helps only if the owner is the user who opens the file. Other mode bits are left open.
    EXPECT_EQ(st.st_uid, nobody->pw_uid);
    EXPECT_EQ(st.st_mode & 0600, 0600u);
}

// ---- statements and values ----

TEST_F(SqliteTest, BoundValuesNeverChangeTheStatement)
{
    // Pasted into the statement, this value would end the string and drop the table. Bound to the
    // placeholder it is plain data: it is read back unchanged, t still exists, and its row has the
    // id 1.
    const QString hostile = QStringLiteral("'); drop table t;--");
    ASSERT_TRUE(DbHelper::execSql(QStringLiteral("insert into t(name) values(?)"), {hostile}, db));
    QSqlQuery query(db);
    ASSERT_TRUE(query.exec(QStringLiteral("select name from t")));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toString(), hostile);
    EXPECT_TRUE(db.tables().contains(QStringLiteral("t")));
    EXPECT_EQ(DbHelper::getMaxID(QStringLiteral("t"), QStringLiteral("id"), db), 1);
}

TEST_F(SqliteTest, IdentifiersAreCheckedBeforeAnythingRuns)
{
    ASSERT_TRUE(DbHelper::execSql(QStringLiteral("create table t1(id integer, name text)"), db));
    ASSERT_TRUE(DbHelper::execSql(QStringLiteral("create table _x(id integer, name text)"), db));
    // Names with a digit after the first letter or with a leading underscore are valid, so the
    // check must not be so strict that it turns them down.
    for (const char *table : {"t1", "_x"}) {
        // The larger id goes in first with the name b. So 7 is the maximum, and "id desc" has to
        // put b at index 0 of the box.
        ASSERT_TRUE(DbHelper::execSql(QStringLiteral("insert into %1 values(7, 'b'), (3, 'a')").arg(QLatin1String(table)), db));
        EXPECT_EQ(DbHelper::getMaxID(QLatin1String(table), QStringLiteral("id"), db), 7) << table;
        QComboBox box;
        DbHelper::bindData(QStringLiteral("name"), QStringLiteral("id desc"), QLatin1String(table), &box, db);
        ASSERT_EQ(box.count(), 2) << table;
        EXPECT_EQ(box.itemText(0), QStringLiteral("b"));
        DbHelper::clearTable(QLatin1String(table), db);
        EXPECT_EQ(count(QLatin1String(table)), 0) << table;
    }

    // This row has to survive all the rejected calls below. It also gives t an id of 1, so the 0
    // expected for a bad column name differs from the real maximum.
    ASSERT_TRUE(DbHelper::execSql(QStringLiteral("insert into t(name) values('kept')"), db));
    // Starts after the valid statements, so the log covers the rejected calls alone.
    LogCapture log;
    // Each bad name takes the table, column and order positions in turn while the other arguments
    // stay valid, so the name itself is the reason for the 0 or the empty box.
    for (const char *bad : {"t;drop", "a b", "", "t--", "1t", "t\"x"}) {
        const QString name = QString::fromLatin1(bad);
        EXPECT_EQ(DbHelper::getMaxID(name, QStringLiteral("id"), db), 0) << bad;
        EXPECT_EQ(DbHelper::getMaxID(QStringLiteral("t"), name, db), 0) << bad;
        DbHelper::clearTable(name, db);
        DbHelper::clearTable(name, QStringLiteral("SQLITE"), db);
        QComboBox box;
        DbHelper::bindData(name, QStringLiteral("id"), QStringLiteral("t"), &box, db);
        DbHelper::bindData(QStringLiteral("name"), name, QStringLiteral("t"), &box, db);
        DbHelper::bindData(QStringLiteral("name"), QStringLiteral("id"), name, &box, db);
        EXPECT_EQ(box.count(), 0) << bad;
    }
    // An order is one column with at most one direction. "id desc" was accepted above; an unknown
    // word, a second direction, a semicolon or a list of columns leaves the box empty.
    for (const char *order : {"id sideways", "id desc desc", "id;", "id, name"}) {
        QComboBox box;
        DbHelper::bindData(QStringLiteral("name"), QLatin1String(order), QStringLiteral("t"), &box, db);
        EXPECT_EQ(box.count(), 0) << order;
    }
    EXPECT_EQ(count(QStringLiteral("t")), 1);
    EXPECT_TRUE(log.text().isEmpty()) << log.text().toStdString();  // nothing ran, so nothing failed
}

TEST_F(SqliteTest, ClearTableResetsTheCounter)
{
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(DbHelper::execSql(QStringLiteral("insert into t(name) values(?)"), {i}, db));
    }
    // The form with an engine type also has to restart the numbering: after three inserts the next
    // row gets id 1, where a counter left as it was would give 4. The type is given in lower case
    // here and in upper case elsewhere, and both must work.
    DbHelper::clearTable(QStringLiteral("t"), QStringLiteral("sqlite"), db);
    EXPECT_EQ(count(QStringLiteral("t")), 0);
    ASSERT_TRUE(DbHelper::execSql(QStringLiteral("insert into t(name) values('again')"), db));
    EXPECT_EQ(DbHelper::getMaxID(QStringLiteral("t"), QStringLiteral("id"), db), 1);
}

TEST_F(SqliteTest, BuildersRunWithTheirValues)
{
    // The dates are stored as text in the name column, which serves as the time column for this
    // test.
    for (const char *when : {"2024-01-01 10:00:00", "2024-01-02 10:00:00", "2024-01-03 10:00:00"}) {
        ASSERT_TRUE(DbHelper::execSql(QStringLiteral("insert into t(name) values(?)"), {QLatin1String(when)}, db));
    }
    // The range goes into the condition, whose values are bound in order.
    QString where = QStringLiteral("1=1");
    // getBetweenDate appends two placeholders to where and the start and end to this list. The
    // positions have to match, because the values are bound in list order.
    QVariantList whereValues;
    DbHelper::getBetweenDate(where, whereValues, QStringLiteral("SQLITE"), QStringLiteral("name"),
                             QStringLiteral("2024-01-02 00:00:00"), QStringLiteral("2024-01-03 23:59:59"), false);
    // The rows of 2 and 3 January lie in the range. Descending id puts the later one first and the
    // count of 1 cuts off the other, so exactly one row comes back; a lost range, order or limit
    // would show.
    const QString select = DbHelper::getSelectCountSql(DbType_Sqlite, QStringLiteral("t"), QStringLiteral("name"),
                                                       where, QStringLiteral("id desc"), 1);
    QSqlQuery query(db);
    ASSERT_TRUE(query.prepare(select)) << select.toStdString();
    for (const QVariant &value : whereValues) {
        query.addBindValue(value);
    }
    ASSERT_TRUE(query.exec());
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toString(), QStringLiteral("2024-01-03 10:00:00"));
    EXPECT_FALSE(query.next());

    EXPECT_TRUE(DbHelper::getTables(QString(), QStringLiteral("SQLITE"), db).contains(QStringLiteral("t")));
}

TEST_F(SqliteTest, FailureLogNamesTheErrorButNoValue)
{
    const QString secret = QStringLiteral("S3cr3t-Pa55word");
    // Stores the value once, so that the inserts below collide with it. This happens before the
    // capture begins and has to succeed.
    ASSERT_TRUE(DbHelper::execSql(QStringLiteral("insert into t(pwd) values(?)"), {secret}, db));

    LogCapture log;
    // The unique column refuses the same value again, through both forms.
    EXPECT_FALSE(DbHelper::execSql(QStringLiteral("insert into t(pwd) values(?)"), {secret}, db));
    // Now the value is part of the statement's own text, so the log can show the statement only
    // with its literal replaced.
    EXPECT_FALSE(DbHelper::execSql(QStringLiteral("insert into t(pwd) values('%1')").arg(secret), db));
    // SQL uses double quotes for identifiers, and SQLite can fall back to reading an unknown one
    // as a string. The insert fails either way, and the value must stay out of the log in this
    // notation too.
    EXPECT_FALSE(DbHelper::execSql(QStringLiteral("insert into t(pwd) values(\"%1\")").arg(secret), db));
    // A syntax error whose message quotes the offending token.
    EXPECT_FALSE(DbHelper::execSql(QStringLiteral("insert into t(pwd) values('x' '%1')").arg(secret), db));

    const QString text = log.text();
    // The log has to remain useful: it keeps the engine's reason and the shape of the statement,
    // with ? where a bound value belongs and '?' where a literal stood.
    EXPECT_TRUE(text.contains(QStringLiteral("UNIQUE constraint failed"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("insert into t(pwd) values(?)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("insert into t(pwd) values('?')"))) << text.toStdString();
    // Searching for just the first part of the value also finds one that was cut short.
    EXPECT_FALSE(text.contains(QStringLiteral("S3cr3t"))) << text.toStdString();
}

// ---- other engines, up to the configured connection ----

// Only the SQLite driver is installed. Qt ignores every setting of a
// connection whose driver is missing, so stand-ins under the other drivers'
// names take the configuration; they never connect.
class StandInResult : public QSqlResult
{
public:
    explicit StandInResult(const QSqlDriver *driver) : QSqlResult(driver) {}

protected:
    // QSqlResult declares these methods pure virtual, so they are needed to create an object at
    // all. They answer with failure, no data or -1 for an unknown number, which suits a driver
    // that never opens.
    QVariant data(int) override { return QVariant(); }
    bool isNull(int) override { return true; }
    bool reset(const QString &) override { return false; }
    bool fetch(int) override { return false; }
    bool fetchFirst() override { return false; }
    bool fetchLast() override { return false; }
    int size() override { return -1; }
    int numRowsAffected() override { return -1; }
};

// Refuses to open, and needs to do no more: QSqlDatabase itself keeps the database name, host,
// port, user, password and options, which is what the tests read back.
class StandInDriver : public QSqlDriver
{
public:
    bool hasFeature(DriverFeature) const override { return false; }
    bool open(const QString &, const QString &, const QString &, const QString &, int, const QString &) override
    {
        return false;
    }
    void close() override {}
    // The new result passes to the caller, which has to delete it.
    QSqlResult *createResult() const override { return new StandInResult(this); }
};

// Can be called from each SetUp: the loop sits in the initialiser of a static variable, so it runs
// on the first call only.
void registerStandInDrivers()
{
    // Qt keeps the creator without deleting it, so it lives here.
    static QSqlDriverCreator<StandInDriver> creator;
    static const bool registered = [] {
        for (const char *name : {"QMYSQL", "QPSQL", "QOCI", "QODBC"}) {
            if (!QSqlDatabase::isDriverAvailable(QLatin1String(name))) {
                QSqlDatabase::registerSqlDriver(QLatin1String(name), &creator);
            }
        }
        return true;
    }();
    (void)registered;
}

// Describes a connection to a local server that merely listens. That is enough for initDatabase,
// which checks that host and port can be reached before it hands over the configured connection;
// no database engine answers behind the port.
class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        helpertest::ensureApp();
        registerStandInDrivers();
        // The system completes TCP connections to a listening socket by itself, so the check
        // succeeds although nobody calls accept or runs an event loop.
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        info.connName = QStringLiteral("engine-") + QUIHelper::getUuid();
        info.hostName = QStringLiteral("127.0.0.1");
        info.port = server.serverPort();
        // In milliseconds; the MySQL options carry the same time in seconds.
        info.timeout = 5000;
        info.dbName = QStringLiteral("videos");
        info.userName = QStringLiteral("operator");
        // Contains a closing brace and a semicolon, the characters that matter in an ODBC
        // connection string, so the SQL Server row has to show the quoting.
        info.userPwd = QStringLiteral("p}w;d");
    }
    void TearDown() override
    {
        // Also runs after tests that removed the connection themselves; removeDatabase ignores a
        // name it does not know.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(info.connName);
    }

    QTcpServer server;
    DbInfo info;
    QSqlDatabase db;
};

TEST_F(EngineTest, DriversNamesAndOptions)
{
    struct Row {
        const char *type;
        bool testMode;
        const char *driver;
        QString databaseName;
    };
    // Hides the fixture's member of the same name within this test. SQL Server takes its port
    // after a comma, inside the same braces as the address.
    const QString server = QStringLiteral("SERVER={127.0.0.1,%1}").arg(info.port);
    // Test mode changes the database and not the driver: PostgreSQL gets no name, KINGBASE gets
    // "test", and the SQL Server string ends after SERVER, without database, user or password.
    // Oracle gets "orcl" although info names another database. Inside the braces of the ODBC
    // string a closing brace is doubled, while a semicolon stands as it is.
    const Row rows[] = {
        {"MYSQL", false, "QMYSQL", QStringLiteral("videos")},
        {"POSTGRESQL", false, "QPSQL", QStringLiteral("videos")},
        {"POSTGRESQL", true, "QPSQL", QString()},
        {"ORACLE", false, "QOCI", QStringLiteral("orcl")},
        {"KINGBASE", false, "QPSQL", QStringLiteral("videos")},
        {"KINGBASE", true, "QPSQL", QStringLiteral("test")},
        {"SQLSERVER", false, "QODBC",
         QStringLiteral("DRIVER={SQL SERVER};") + server + QStringLiteral(";DATABASE={videos};UID={operator};PWD={p}}w;d}")},
        {"SQLSERVER", true, "QODBC", QStringLiteral("DRIVER={SQL SERVER};") + server},
    };
    for (const Row &row : rows) {
        QSqlDatabase database;
        ASSERT_TRUE(DbHelper::initDatabase(row.testMode, QLatin1String(row.type), database, info)) << row.type;
        EXPECT_EQ(database.driverName(), QLatin1String(row.driver)) << row.type;
        EXPECT_EQ(database.databaseName(), row.databaseName) << row.type;
        EXPECT_EQ(database.hostName(), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(database.port(), info.port);
        EXPECT_EQ(database.userName(), QStringLiteral("operator"));
        EXPECT_EQ(database.password(), info.userPwd);
        // The next row uses the same connection name, so the handle is emptied and the connection
        // removed at the end of each round.
        database = QSqlDatabase();
        QSqlDatabase::removeDatabase(info.connName);
    }
}

TEST_F(EngineTest, MySqlTimeOutsInSeconds)
{
    ASSERT_TRUE(DbHelper::initDatabase(false, QStringLiteral("MYSQL"), db, info));
    // 5000 ms become 5 in each of the four settings.
    EXPECT_EQ(db.connectOptions(), QStringLiteral("MYSQL_OPT_RECONNECT=5;MYSQL_OPT_CONNECT_TIMEOUT=5;"
                                                  "MYSQL_OPT_READ_TIMEOUT=5;MYSQL_OPT_WRITE_TIMEOUT=5"));
    // Removing the connection makes the second call start with a new one, so the options just
    // checked cannot carry over.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(info.connName);

    // Less than one whole second: 999 / 1000 is 0 in integer arithmetic, and the options are then
    // left out rather than written with a 0.
    info.timeout = 999;
    ASSERT_TRUE(DbHelper::initDatabase(false, QStringLiteral("MYSQL"), db, info));
    EXPECT_TRUE(db.connectOptions().isEmpty());
}

TEST_F(EngineTest, UnreachableServerFailsAfterTheTimeOut)
{
    info.port = closedPort();
    info.timeout = 3000;
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(DbHelper::initDatabase(false, QStringLiteral("MYSQL"), db, info));
    // A closed local port refuses at once, so a wait of nearly 3000 ms shows that the first
    // refusal does not end the check. The lower bound leaves 100 ms for timer tolerance, the upper
    // one leaves room for a slow machine.
    EXPECT_GE(timer.elapsed(), 2900);
    EXPECT_LT(timer.elapsed(), 10000);
    // A failed call leaves no connection registered under the name.
    EXPECT_FALSE(QSqlDatabase::contains(info.connName));

    info.timeout = 0;  // no check at all
    timer.restart();
    EXPECT_TRUE(DbHelper::initDatabase(false, QStringLiteral("MYSQL"), db, info));
    EXPECT_LT(timer.elapsed(), 1000);
    // The same rule applies when ipLive is called directly: with a time-out of 0 it answers true,
    // even though the port is closed.
    EXPECT_TRUE(DbHelper::ipLive(QStringLiteral("127.0.0.1"), info.port, 0));
}

TEST_F(EngineTest, OdbcModeNeedsNoServer)
{
    // Mode 1 goes through an ODBC data source: the driver becomes QODBC although the type says
    // POSTGRESQL, and dbName serves as the name of the source. With a closed port and a time-out
    // of 3 seconds, an answer within 1 second shows that the reachability check was left out.
    info.connMode = 1;
    info.port = closedPort();
    info.timeout = 3000;
    info.dbName = QStringLiteral("VideoDsn");
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(DbHelper::initDatabase(false, QStringLiteral("POSTGRESQL"), db, info));
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_EQ(db.driverName(), QStringLiteral("QODBC"));
    EXPECT_EQ(db.databaseName(), QStringLiteral("VideoDsn"));
}

// ---- defaults, names and builders ----

TEST(DbDefaults, PortsUsersAndPasswords)
{
    struct Row {
        const char *type;
        const char *port, *user, *password;
    };
    // The types are written in differing case on purpose; the lookup has to ignore it.
    const Row rows[] = {
        {"mysql", "3306", "root", "vexa"},
        {"POSTGRESQL", "5432", "postgres", "907315"},
        {"SqlServer", "1433", "sa", "907315"},
        {"ORACLE", "1521", "system", "907315"},
        {"KINGBASE", "54321", "SYSTEM", "907315"},
    };
    for (const Row &row : rows) {
        QString port, user, password;
        DbHelper::getDbDefaultInfo(QLatin1String(row.type), port, user, password);
        EXPECT_EQ(port, QLatin1String(row.port)) << row.type;
        EXPECT_EQ(user, QLatin1String(row.user)) << row.type;
        EXPECT_EQ(password, QLatin1String(row.password)) << row.type;
    }
    // SQLite has no port or login, so the function must leave its arguments as they were. Starting
    // values make the difference visible: empty strings would not show whether they had been
    // cleared.
    QString port = QStringLiteral("p"), user = QStringLiteral("u"), password = QStringLiteral("w");
    DbHelper::getDbDefaultInfo(QStringLiteral("SQLITE"), port, user, password);
    EXPECT_EQ(port + user + password, QStringLiteral("puw"));
}

const char kSettingsChild[] = "dbsettings";

TEST(DbChild, DISABLED_PrintMySqlPassword)
{
    ASSERT_TRUE(helpertest::isChild(kSettingsChild));
    QString port, user, password;
    DbHelper::getDbDefaultInfo(QStringLiteral("MYSQL"), port, user, password);
    // The brackets mark both ends of the value, so the parent's search fails if blanks or further
    // characters come along.
    printf("PASSWORD=[%s]\n", qPrintable(password));
}

TEST(DbDefaults, PasswordFromTheSettingsFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.path() + QStringLiteral("/ostrel.conf");
    QFile settings(file);
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    // The blanks around the equals sign do not belong to the value, which the child has to print
    // without them.
    settings.write("db_password_mysql = changed-here\n");
    // Closing writes the buffered line to disk; the child must not start before that.
    settings.close();
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));

    QProcessEnvironment env = helpertest::childEnvironment(kSettingsChild);
    // Set for the child alone, so the settings of this process, on which other tests rely for the
    // defaults, stay as they are.
    env.insert(QStringLiteral("OSTREL_SETTINGS_FILE"), file);
    const helpertest::ChildResult child =
        helpertest::runChild(helpertest::selfExe(), QStringLiteral("DbChild.DISABLED_PrintMySqlPassword"), env);
    ASSERT_EQ(child.exitCode, 0) << child.output.constData();
    EXPECT_TRUE(child.output.contains("PASSWORD=[changed-here]")) << child.output.constData();
}

TEST(DbNames, TypesModesAndFiles)
{
    helpertest::ensureApp();
    EXPECT_EQ(DbHelper::getDbType(QStringLiteral("mysql")), DbType_MySql);
    EXPECT_EQ(DbHelper::getDbType(QStringLiteral("nothing")), DbType_Other);
    // A number without a known engine falls back to OTHER, just as an unknown name above falls
    // back to DbType_Other.
    EXPECT_EQ(DbHelper::getDbType(static_cast<DbType>(9)), QStringLiteral("OTHER"));
    EXPECT_EQ(DbHelper::getDbType(DbType_KingBase), QStringLiteral("KINGBASE"));
    // Without an argument the function lists the names in mixed case, whereas the lookup by type
    // returns upper case.
    EXPECT_EQ(DbHelper::getDbType(), (QStringList{"Sqlite", "MySql", "PostgreSQL", "SqlServer", "Oracle", "KingBase",
                                                  "Other"}));
    EXPECT_EQ(DbHelper::getConnMode(), (QStringList{QStringLiteral("直连数据库"), QStringLiteral("ODBC数据源")}));
    EXPECT_EQ(DbHelper::getSelect1Sql(DbType_Oracle), QStringLiteral("select 1 from dual"));
    EXPECT_EQ(DbHelper::getSelect1Sql(DbType_MySql), QStringLiteral("select 1"));
    EXPECT_EQ(DbHelper::appName(), QUIHelper::appName());
    EXPECT_EQ(DbHelper::appPath(), QUIHelper::appPath());
    // An empty name falls back to the program's own name, here that of this test program; a given
    // name replaces it.
    EXPECT_EQ(DbHelper::getDbDefaultFile(QString()), QUIHelper::appPath() + QStringLiteral("/db/varnel_db_helper_test.db"));
    EXPECT_EQ(DbHelper::getDbDefaultFile(QStringLiteral("log")), QUIHelper::appPath() + QStringLiteral("/db/log.db"));
}

TEST(DbBuilders, SelectCountTexts)
{
    struct Row {
        DbType type;
        const char *table, *columns, *where, *order;
        int count;
        const char *expected;
    };
    // Quoting and limit follow the engine: double quotes, brackets or backticks, and rownum around
    // an inner select, top or limit. The star stays unquoted. An empty condition leaves 1=1, and a
    // given one is joined to it with "and". A table or column that is no plain identifier, or an
    // empty column list, gives an empty string instead of a statement.
    const Row rows[] = {
        {DbType_Oracle, "t", "a", "", "", 10,
         "select \"a\" from (select \"a\" from \"t\" where 1=1) where rownum <= 10 order by rownum asc"},
        {DbType_SqlServer, "t", "a, b", "x = ?", "y desc", 5, "select top 5 [a],[b] from [t] where 1=1 and x = ? order by y desc"},
        {DbType_Sqlite, "t", "*", "", "", 3, "select * from \"t\" where 1=1 limit 3"},
        {DbType_MySql, "log_2024", "a", "", "a", 2, "select `a` from `log_2024` where 1=1 order by a limit 2"},
        {DbType_PostgreSQL, "t;drop", "a", "", "", 1, ""},
        {DbType_PostgreSQL, "t", "a,b c", "", "", 1, ""},
        {DbType_PostgreSQL, "t", "", "", "", 1, ""},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(DbHelper::getSelectCountSql(row.type, QLatin1String(row.table), QLatin1String(row.columns),
                                              QLatin1String(row.where), QLatin1String(row.order), row.count),
                  QLatin1String(row.expected));
    }
}

TEST(DbBuilders, BetweenDatesArePlaceholders)
{
    struct Row {
        const char *type;
        bool plain;
        const char *expected;
    };
    // The plain flag leaves out the engine's conversion function and compares the column as it is
    // stored; the type OTHER does so without the flag.
    const Row rows[] = {
        {"SQLITE", false, " and datetime(\"time\") >= ? and datetime(\"time\") <= ?"},
        {"sqlite", true, " and \"time\" >= ? and \"time\" <= ?"},
        {"MYSQL", false, " and unix_timestamp(`time`) >= unix_timestamp(?) and unix_timestamp(`time`) <= unix_timestamp(?)"},
        {"POSTGRESQL", false, " and to_timestamp(\"time\") >= to_timestamp(?) and to_timestamp(\"time\") <= to_timestamp(?)"},
        {"KINGBASE", false, " and to_timestamp(\"time\") >= to_timestamp(?) and to_timestamp(\"time\") <= to_timestamp(?)"},
        {"SQLSERVER", false, " and [time] >= convert(varchar(100), ?, 20) and [time] <= convert(varchar(100), ?, 20)"},
        {"ORACLE", false,
         " and \"time\" >= to_date(?, 'yyyy-MM-dd hh24:mi:ss') and \"time\" <= to_date(?, 'yyyy-MM-dd hh24:mi:ss')"},
        {"OTHER", false, " and \"time\" >= ? and \"time\" <= ?"},
    };
    for (const Row &row : rows) {
        QString sql = QStringLiteral("where 1=1");
        // Both arguments start with content, so the comparison shows that the function appends to
        // them and that the new values follow the 1. The quote in a' stays in the list and never
        // reaches the statement.
        QVariantList values{1};
        DbHelper::getBetweenDate(sql, values, QLatin1String(row.type), QStringLiteral("time"), QStringLiteral("a'"),
                                 QStringLiteral("b"), row.plain);
        EXPECT_EQ(sql, QStringLiteral("where 1=1") + QLatin1String(row.expected)) << row.type;
        EXPECT_EQ(values, (QVariantList{1, QStringLiteral("a'"), QStringLiteral("b")})) << row.type;
    }
    QString sql = QStringLiteral("x");
    QVariantList values;
    // A column that is no plain identifier changes neither argument, so placeholders and values
    // still match in number.
    DbHelper::getBetweenDate(sql, values, QStringLiteral("SQLITE"), QStringLiteral("time) or (1"), QStringLiteral("a"),
                             QStringLiteral("b"), false);
    EXPECT_EQ(sql, QStringLiteral("x"));
    EXPECT_TRUE(values.isEmpty());
}

TEST(DbBuilders, ScriptRewrites)
{
    // Covers the awkward cases: two columns called current and plan, which are reserved words in
    // some engines, current_time, which merely starts with one of them, and widths written with
    // and without a blank before the bracket.
    const QString script = QStringLiteral(
        "DROP TABLE IF EXISTS x;\nCREATE TABLE x (id INTEGER(11) PRIMARY KEY AUTOINCREMENT, current REAL(11,1), "
        "current_time TEXT, plan INTEGER (4));");
    struct Row {
        const char *type;
        const char *expected;
    };
    // In these rows INTEGER(11) and REAL(11,1) lose their widths and AUTOINCREMENT goes. INTEGER
    // (4) loses just its blank, because one width per type is removed and (11) was found first. IF
    // EXISTS stays for MySQL alone, the reserved names are quoted for the other two, and Oracle
    // also loses the semicolons.
    const Row rows[] = {
        {"SQLSERVER",
         "DROP TABLE x;\nCREATE TABLE x (id INTEGER PRIMARY KEY, \"current\" REAL, current_time TEXT, \"plan\" INTEGER(4));"},
        {"ORACLE",
         "DROP TABLE x\nCREATE TABLE x (id INTEGER PRIMARY KEY, \"current\" REAL, current_time TEXT, \"plan\" INTEGER(4))"},
        {"MYSQL",
         "DROP TABLE IF EXISTS x;\nCREATE TABLE x (id INTEGER PRIMARY KEY, current REAL, current_time TEXT, plan INTEGER(4));"},
    };
    for (const Row &row : rows) {
        // checkSql edits its argument in place, so each row starts from a new copy.
        QString sql = script;
        DbHelper::checkSql(QLatin1String(row.type), sql);
        EXPECT_EQ(sql, QLatin1String(row.expected)) << row.type;
    }

    // (10) is the first width found, so it disappears in both places where it occurs, while (20)
    // is different text and stays.
    QString widths = QStringLiteral("a VARCHAR(10), b VARCHAR(20), c VARCHAR(10)");
    DbHelper::replaceColumnType(widths, QStringLiteral("VARCHAR"));
    EXPECT_EQ(widths, QStringLiteral("a VARCHAR, b VARCHAR(20), c VARCHAR"));  // only the first width found
    // The plus sign has a meaning in regular expressions. The type name has to be matched
    // literally, so that T+(1) becomes T+.
    QString odd = QStringLiteral("a T+(1)");
    DbHelper::replaceColumnType(odd, QStringLiteral("T+"));
    EXPECT_EQ(odd, QStringLiteral("a T+"));
}

TEST(DbBuilders, UnsupportedStatements)
{
    struct Row {
        const char *sql;
        bool unsupported;
    };
    const Row rows[] = {
        {"END", true},
        {"", true},
        {"--comment line", true},
        {"PRAGMA foreign_keys=ON", true},
        {"BEGIN TRANSACTION;", true},
        {"COMMIT TRANSACTION;", true},
        {"DROP INDEX IF EXISTS i", true},
        {"select 1", false},
        {"pragma x = 1", false},  // case-sensitive
    };
    for (const Row &row : rows) {
        EXPECT_EQ(DbHelper::existNoSupportSql(QLatin1String(row.sql)), row.unsupported) << row.sql;
    }
}

TEST(DbModels, TableNameCasePerEngine)
{
    helpertest::ensureApp();
    const QString name = QStringLiteral("model-") + QUIHelper::getUuid();
    {
        // The model and the handle live in this inner scope, so both are gone when the connection
        // is removed below.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(db.open());
        QSqlTableModel model(nullptr, db);
        // PostgreSQL folds unquoted names to lower case and Oracle to upper case, so bindTable
        // converts the name to match; SQLite keeps it as given. The type is just an argument here:
        // one in-memory SQLite connection serves the four rows, and the table need not exist,
        // because only the name set on the model is compared.
        const struct {
            const char *type;
            const char *table;
        } rows[] = {{"postgresql", "mytable"}, {"KINGBASE", "mytable"}, {"ORACLE", "MYTABLE"}, {"SQLITE", "MyTable"}};
        for (const auto &row : rows) {
            DbHelper::bindTable(QLatin1String(row.type), &model, QStringLiteral("MyTable"));
            EXPECT_EQ(model.tableName(), QLatin1String(row.table)) << row.type;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

}  // namespace
