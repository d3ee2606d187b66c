// ctest-labels: tsan
// The per-user database from several threads at once: QThreads, pool threads
// and std::threads write and read side by side; every write lands and no
// connection is ever used from a thread that did not make it.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "db/userdbv2.h"
#include "support/testapplication.h"
#include "support/threadwarnings.h"
#include "testsupport/wait.h"

namespace {

constexpr int kRounds = 15;

// Under ThreadSanitizer the pool's own bookkeeping, guarded by a Qt mutex the
// checker cannot see, shows as racing between pool threads; that run puts
// std::threads in their place. The other builds run the whole mix.
#if defined(__SANITIZE_THREAD__)
constexpr bool kPoolThreads = false;
#else
constexpr bool kPoolThreads = true;
#endif

// One worker's share: add its devices, change their op state, read the lists
// and the settings between the writes.
void work(int worker, std::atomic<int> &failures)
{
    UserDBV2 *db = UserDBV2::Instance();
    for (int i = 0; i < kRounds; ++i) {
        DbDevice device;
        device.basic.SN = QStringLiteral("w%1-%2").arg(worker).arg(i);
        device.basic.Password = QStringLiteral("pw%1").arg(i);
        if (!db->addDevice(device)) {
            ++failures;
        }
        DeviceOpState state;
        state.PreviewWindowId = worker;
        state.InPreview = true;
        if (!db->updateDevice(device.basic.SN, state)) {
            ++failures;
        }
        QList<DbDevice> devices;
        if (!db->getDevices(devices) || devices.isEmpty()) {
            ++failures;
        }
        SystemConfig config;
        if (!db->getSystemConfig(config)) {
            ++failures;
        }
        if (i % 5 == 0) {
            config.time.PatrolInterval = worker * 100 + i;
            if (!db->updateSystemConfig(config)) {
                ++failures;
            }
        }
    }
}

// The file lives in memory where the system offers it: the run is about
// threads, and a disk's syncs would only make it slow.
std::unique_ptr<QTemporaryDir> scratchDir()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    if (shm.isDir() && shm.isWritable()) {
        return std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/ostrel-threads-XXXXXX"));
    }
    return std::make_unique<QTemporaryDir>();
}

}  // namespace

TEST(UserDbThreads, MixedReadsAndWritesFromEightThreads)
{
    const std::unique_ptr<QTemporaryDir> scratch = scratchDir();
    const QTemporaryDir &dir = *scratch;
    ASSERT_TRUE(dir.isValid());
    UserDBV2 *db = UserDBV2::Instance();
    ASSERT_TRUE(db->open(dir.filePath(QStringLiteral("user_threads.db")), 1000));
    const ThreadWarnings warnings;

    std::atomic<int> failures{0};
    std::vector<std::unique_ptr<QThread>> qthreads;
    for (int w = 0; w < 3; ++w) {
        qthreads.emplace_back(QThread::create([w, &failures] { work(w, failures); }));
    }
    // A pool of its own, filled to its limit, so each task starts a fresh thread.
    auto pool = std::make_unique<QThreadPool>();
    pool->setMaxThreadCount(3);
    std::vector<std::thread> threads;

    for (auto &thread : qthreads) {
        thread->start();
    }
    for (int w = 3; w < 6; ++w) {
        if (kPoolThreads) {
            pool->start([w, &failures] { work(w, failures); });
        } else {
            threads.emplace_back([w, &failures] { work(w, failures); });
        }
    }
    for (int w = 6; w < 8; ++w) {
        threads.emplace_back([w, &failures] { work(w, failures); });
    }
    for (auto &thread : qthreads) {
        thread->wait();
    }
    pool->waitForDone();
    for (auto &thread : threads) {
        thread.join();
    }
    pool.reset();
    qthreads.clear();

    // Each worker's connection went with its thread; only the opening one is
    // left. (A QThread's wait() returns a moment before its thread-local
    // clean-up has run, hence the wait on the state.)
    const QStringList onlyOpener{QStringLiteral("qt_sql_connection_userdbv2")};
    auto connectionNames = [] {
        auto registry = ThreadConnections::registryLock();
        return QSqlDatabase::connectionNames();
    };
    ostrel::testsupport::waitUntil([&] { return connectionNames() == onlyOpener; }, 30000);
    EXPECT_EQ(connectionNames(), onlyOpener);

    EXPECT_EQ(failures.load(), 0);
    QList<DbDevice> devices;
    ASSERT_TRUE(db->getDevices(devices));
    QSet<QString> seen;
    for (const DbDevice &device : devices) {
        seen.insert(device.basic.SN);
        EXPECT_TRUE(device.opState.InPreview) << device.basic.SN.toStdString();
        EXPECT_EQ(device.basic.Password, QStringLiteral("pw") + device.basic.SN.section(QLatin1Char('-'), 1));
    }
    EXPECT_EQ(seen.size(), 8 * kRounds);
    for (int w = 0; w < 8; ++w) {
        for (int i = 0; i < kRounds; ++i) {
            EXPECT_TRUE(seen.contains(QStringLiteral("w%1-%2").arg(w).arg(i))) << w << " " << i;
        }
    }

    // A thread that outlives a close gets a fresh connection after the reopen.
    std::mutex stepMutex;
    std::condition_variable stepChanged;
    int step = 0;
    bool readBeforeClose = false;
    bool readAfterReopen = false;
    std::thread survivor([&] {
        QList<DbDevice> list;
        readBeforeClose = db->getDevices(list);
        {
            std::unique_lock<std::mutex> lock(stepMutex);
            step = 1;
            stepChanged.notify_all();
            stepChanged.wait(lock, [&] { return step == 2; });
        }
        list.clear();
        readAfterReopen = db->getDevices(list) && list.size() == 8 * kRounds;
    });
    {
        std::unique_lock<std::mutex> lock(stepMutex);
        stepChanged.wait(lock, [&] { return step == 1; });
    }
    db->close();
    ASSERT_TRUE(db->open(dir.filePath(QStringLiteral("user_threads.db")), 1000));
    {
        std::lock_guard<std::mutex> lock(stepMutex);
        step = 2;
        stepChanged.notify_all();
    }
    survivor.join();
    EXPECT_TRUE(readBeforeClose);
    EXPECT_TRUE(readAfterReopen);

    db->close();
    EXPECT_TRUE(warnings.seen().isEmpty()) << warnings.seen().join(QLatin1Char('\n')).toStdString();
}
