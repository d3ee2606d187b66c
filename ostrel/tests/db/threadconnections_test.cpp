// ctest-labels: tsan
// Connections per thread: each thread's statements run on a connection that
// thread made, clones follow a reset, and a thread's clone goes with it.

#include <gtest/gtest.h>

#include <QSqlDriver>
#include <QVariant>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "db/threadconnections.h"
#include "support/testapplication.h"
#include "support/threadwarnings.h"
#include "testsupport/wait.h"

namespace {

// What one look() saw, copied into plain values so that it can be checked after the worker thread
// has ended. The defaults read as failure: rows stays -1 when the query fails, which differs from
// the 0 of an empty table.
struct Seen {
    bool ownThread = false;
    bool open = false;
    QString name;
    int rows = -1;
};

// Must run on the thread under test, because ownThread compares the driver's thread with the
// calling one. The lock is declared first, so db and query are destroyed before it is released.
Seen look(ThreadConnections &connections)
{
    ThreadConnections::Lock lock = connections.lock();
    QSqlDatabase db = connections.connection(lock);
    Seen seen;
    seen.ownThread = db.driver() && db.driver()->thread() == QThread::currentThread();
    seen.open = db.isOpen();
    seen.name = db.connectionName();
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("SELECT COUNT(*) FROM t")) && query.next()) {
        seen.rows = query.value(0).toInt();
    }
    return seen;
}

QStringList connectionNames()
{
    auto registry = ThreadConnections::registryLock();
    return QSqlDatabase::connectionNames();
}

// Polls instead of comparing once, so a clone that leaves the list a little after join() or wait()
// returns is still accepted. The whole list must match, so an extra name keeps the wait going.
bool waitForNames(const QStringList &names)
{
    return ostrel::testsupport::waitUntil([&] { return connectionNames() == names; }, 30000);
}

class ThreadConnectionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ThreadConnections::Lock lock = connections.lock();
        // addConnection() takes the registry lock while the connection lock is held, and gives it
        // back before open(). The last test nests the two locks in the same order.
        db = addConnection();
        ThreadConnections::configure(db);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(QStringLiteral("CREATE TABLE t (v TEXT)")));
        ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO t VALUES ('a')")));
        connections.adopt(lock, db);
    }
    void TearDown() override
    {
        // Qt warns when a connection is removed while a QSqlDatabase still refers to it, so the
        // handle is dropped before reset() takes the name out of the registry.
        db = QSqlDatabase();
        ThreadConnections::Lock lock = connections.lock();
        connections.reset(lock);
    }

    QSqlDatabase addConnection()
    {
        auto registry = ThreadConnections::registryLock();
        QSqlDatabase added = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connections.name());
        added.setDatabaseName(dir.filePath(QStringLiteral("conn.db")));
        return added;
    }

    // Members are destroyed in reverse order: the handle, then connections, then the folder with
    // the database file.
    QTemporaryDir dir;
    ThreadConnections connections{QStringLiteral("test_connection")};
    QSqlDatabase db;
};

}  // namespace

TEST_F(ThreadConnectionsTest, EveryThreadWorksOnItsOwnConnection)
{
    const Seen opener = look(connections);
    EXPECT_TRUE(opener.ownThread);
    EXPECT_EQ(opener.name, QStringLiteral("test_connection"));
    EXPECT_EQ(opener.rows, 1);

    Seen first;
    Seen again;
    // The worker writes both results and the test reads them only after join(), which orders the
    // accesses without a mutex.
    std::thread worker([&] {
        first = look(connections);
        again = look(connections);
    });
    worker.join();
    EXPECT_TRUE(first.ownThread);
    EXPECT_TRUE(first.open);
    EXPECT_EQ(first.rows, 1);
    EXPECT_TRUE(first.name.startsWith(QLatin1String("test_connection_t"))) << first.name.toStdString();
    EXPECT_NE(first.name, opener.name);
    EXPECT_EQ(again.name, first.name);  // made once, then reused

    Seen fromQThread;
    // wait() must come before the unique_ptr deletes the object, as destroying a running QThread
    // is a fatal error.
    std::unique_ptr<QThread> qthread(QThread::create([&] { fromQThread = look(connections); }));
    qthread->start();
    qthread->wait();
    EXPECT_TRUE(fromQThread.ownThread);
    EXPECT_EQ(fromQThread.rows, 1);
    EXPECT_NE(fromQThread.name, first.name);

    // Ended threads took their clones with them.
    EXPECT_TRUE(waitForNames({QStringLiteral("test_connection")})) 
        << connectionNames().join(QLatin1Char(' ')).toStdString();
}

TEST_F(ThreadConnectionsTest, ResetDropsClonesAtTheirNextUse)
{
    std::mutex mutex;
    std::condition_variable changed;
    int step = 0;
    Seen before;
    Seen afterReset;
    Seen afterAdopt;
    // Test and worker take strict turns: the worker sets 1 and 3, the test sets 2 and 4, and each
    // waits for the other's value before setting its next one. Comparing for equality therefore
    // can't miss a step.
    auto waitStep = [&](int wanted) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return step == wanted; });
    };
    // The value changes under the mutex, so it can't slip in between a waiter's check and its
    // going to sleep, which would lose the wake-up.
    auto setStep = [&](int value) {
        std::lock_guard<std::mutex> lock(mutex);
        step = value;
        changed.notify_all();
    };
    std::thread worker([&] {
        before = look(connections);
        setStep(1);
        waitStep(2);
        afterReset = look(connections);
        setStep(3);
        waitStep(4);
        afterAdopt = look(connections);
    });

    waitStep(1);
    db.close();
    db = QSqlDatabase();
    {
        ThreadConnections::Lock lock = connections.lock();
        connections.reset(lock);
    }
    // Only the opener's name is checked here: the worker is held in waitStep(2), so its clone may
    // stay listed until its next look().
    EXPECT_FALSE(connectionNames().contains(QStringLiteral("test_connection")));
    setStep(2);
    waitStep(3);
    // The worker's stale clone is gone, and nothing new was made.
    EXPECT_EQ(connectionNames(), QStringList());

    {
        ThreadConnections::Lock lock = connections.lock();
        db = addConnection();
        ASSERT_TRUE(db.open());
        connections.adopt(lock, db);
    }
    setStep(4);
    worker.join();

    EXPECT_EQ(before.rows, 1);
    EXPECT_FALSE(afterReset.open);
    EXPECT_EQ(afterReset.rows, -1);
    EXPECT_TRUE(afterAdopt.ownThread);
    EXPECT_EQ(afterAdopt.rows, 1);
}

TEST_F(ThreadConnectionsTest, ALaterDatabaseOfTheSameNameGetsItsOwnCloneOnALivingThread)
{
    std::mutex mutex;
    std::condition_variable changed;
    int step = 0;
    auto waitStep = [&](int wanted) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return step == wanted; });
    };
    auto setStep = [&](int value) {
        std::lock_guard<std::mutex> lock(mutex);
        step = value;
        changed.notify_all();
    };
    ThreadWarnings warnings;
    auto later = std::make_unique<ThreadConnections>(QStringLiteral("test_connection"));
    Seen first;
    Seen second;
    std::thread worker([&] {
        first = look(connections);
        setStep(1);
        waitStep(2);
        second = look(*later);
    });

    waitStep(1);
    // The first database goes (its opener drops the name); a new one of the
    // same name opens the same file, while the worker lives on.
    db.close();
    // The old name has to leave the registry before addDatabase() uses it again below; otherwise
    // Qt would replace the existing connection and warn about a duplicate name.
    db = QSqlDatabase();
    {
        ThreadConnections::Lock lock = connections.lock();
        connections.reset(lock);
    }
    QSqlDatabase laterDb;
    {
        ThreadConnections::Lock lock = later->lock();
        auto registry = ThreadConnections::registryLock();
        laterDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), later->name());
        laterDb.setDatabaseName(dir.filePath(QStringLiteral("conn.db")));
        // Unlocked by hand so that open() and adopt() run with just the connection lock, as they
        // do in SetUp().
        registry.unlock();
        ASSERT_TRUE(laterDb.open());
        later->adopt(lock, laterDb);
    }
    setStep(2);
    worker.join();

    EXPECT_EQ(first.rows, 1);
    EXPECT_EQ(second.rows, 1);
    EXPECT_TRUE(second.open);
    // Same thread and same base name, yet a new clone: the one left from the first database must
    // not be handed out again.
    EXPECT_NE(second.name, first.name);
    EXPECT_TRUE(warnings.seen().isEmpty()) << warnings.seen().join(QLatin1Char('\n')).toStdString();

    laterDb.close();
    laterDb = QSqlDatabase();
    ThreadConnections::Lock lock = later->lock();
    later->reset(lock);
}
