// The record disk space monitor on tmpfs volumes of exact sizes: when it
// measures, and when it warns.
#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>

#include "app/appdata.h"
#include "ipc/diskspacemonitor.h"
#include "testgui/helpertest.h"
#include "testsupport/wait_qt.h"
#include "testvolumes/testvolumes.h"

namespace {

using ostrel::testsupport::waitUntilPumping;
using testvolumes::volume;

struct Monitor {
    explicit Monitor(const QString &recordPath, int periodMs = DiskSpaceMonitor::CheckIntervalMs)
    {
        helpertest::ensureApp();
        SystemConfig config = AppData::systemConfig();
        config.path.RecordPath = recordPath;
        AppData::setSystemConfig(config);
        monitor.setCheckInterval(periodMs);
        QObject::connect(&monitor, &DiskSpaceMonitor::sig_diskNoSpaceLeft, &guard, [this] { ++warnings; },
                         Qt::DirectConnection);
        monitor.start();
        // Runs after onStarted on the monitor's thread: its timers and its
        // own detect connection are there from here on.
        QMetaObject::invokeMethod(&monitor, [] {}, Qt::BlockingQueuedConnection);
    }
    ~Monitor()
    {
        monitor.stop();
        AppData::PlaybackSaving = false;
    }
    DiskSpaceMonitor monitor;
    QObject guard;
    std::atomic<int> warnings{0};
};

bool waitFor(const std::function<bool()> &done)
{
    return waitUntilPumping(done, std::chrono::seconds(20));
}

TEST(DiskSpaceOnVolumes, DISABLED_Thresholds)
{
    {
        Monitor m(volume(QStringLiteral("d")));
        emit m.monitor.sig_diskSpaceDetect();
        ASSERT_TRUE(waitFor([&] { return m.monitor.checksRun() >= 1; }));
        EXPECT_EQ(m.monitor.freeSpaceQueries(), 0) << "nothing writes: nothing measured";
        AppData::PlaybackSaving = true;
        emit m.monitor.sig_diskSpaceDetect();
        ASSERT_TRUE(waitFor([&] { return m.monitor.freeSpaceQueries() >= 1; }));
        EXPECT_EQ(m.warnings.load(), 0) << "exactly 1024 MiB is enough";
    }
    {
        Monitor m(volume(QStringLiteral("e")), 300);
        AppData::PlaybackSaving = true;
        ASSERT_TRUE(waitFor([&] { return m.warnings.load() >= 3; })) << "1023 MiB warns on every period";
    }
    {
        Monitor m(volume(QStringLiteral("e")) + QStringLiteral("/../gone/nowhere"), 300);
        AppData::PlaybackSaving = true;
        ASSERT_TRUE(waitFor([&] { return m.warnings.load() >= 1; })) << "a missing volume reads as 0 MiB";
    }
}

TEST(DiskSpace, WarnsBelow1024MiBWhileSomethingWrites)
{
    testvolumes::expectCasePasses({QStringLiteral("d=1024M"), QStringLiteral("e=1023M")},
                                  QStringLiteral("DiskSpaceOnVolumes.DISABLED_Thresholds"));
}

TEST(DiskSpace, NothingWritingMeasuresNothing)
{
    Monitor m(QDir::tempPath(), 50);
    ASSERT_TRUE(waitFor([&] { return m.monitor.checksRun() >= 3; }));
    EXPECT_EQ(m.monitor.freeSpaceQueries(), 0);
    EXPECT_EQ(m.warnings.load(), 0);
}

}  // namespace
