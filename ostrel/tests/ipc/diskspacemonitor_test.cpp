// The record disk space monitor on a clock the test moves: when it checks
// (every 30 s, and 1 s after the last of any prompt requests), when it
// measures (only while something writes), and, on tmpfs volumes of exact
// sizes, when it warns.
#include <QDir>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "app/appdata.h"
#include "ipc/diskspacemonitor.h"
#include "support/manualtimerclock.h"
#include "testgui/helpertest.h"
#include "testvolumes/testvolumes.h"

namespace {

using testvolumes::volume;

// A started monitor on its own thread, its timers on a clock of the test's.
struct Monitor {
    explicit Monitor(const QString &recordPath)
    {
        helpertest::ensureApp();
        SystemConfig config = AppData::systemConfig();
        config.path.RecordPath = recordPath;
        AppData::setSystemConfig(config);
        monitor.setClock(&clock);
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
        AppData::RecordDownloading = false;
    }
    // A prompt request as the callers make it: queued to the monitor's thread.
    void request()
    {
        QMetaObject::invokeMethod(
            &monitor, [this] { emit monitor.sig_diskSpaceDetect(); }, Qt::QueuedConnection);
    }
    ManualTimerClock clock;
    DiskSpaceMonitor monitor;
    QObject guard;
    std::atomic<int> warnings{0};
};

TEST(DiskSpace, ChecksEveryPeriodAndMeasuresNothingWhileNothingWrites)
{
    Monitor m(QDir::tempPath());
    m.clock.advance(DiskSpaceMonitor::CheckIntervalMs - 1);
    EXPECT_EQ(m.monitor.checksRun(), 0);
    m.clock.advance(1);
    EXPECT_EQ(m.monitor.checksRun(), 1);
    m.clock.advance(2 * DiskSpaceMonitor::CheckIntervalMs);
    EXPECT_EQ(m.monitor.checksRun(), 3);
    EXPECT_EQ(m.monitor.freeSpaceQueries(), 0) << "nothing writes: nothing measured";
    EXPECT_EQ(m.warnings.load(), 0);
}

// A check 1 s after the last request, and the period counted from there.
TEST(DiskSpace, RequestsGiveOneCheckASecondAfterTheLast)
{
    struct Case {
        const char *what;
        std::vector<int> requestsAtMs;
    };
    const Case cases[] = {
        {"one request 10 s after the start", {10000}},
        {"three requests within a second", {0, 400, 800}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Monitor m(QDir::tempPath());
        for (int at : c.requestsAtMs) {
            m.clock.advance(int(at - m.clock.now()));
            m.request();
        }
        const int last = c.requestsAtMs.back();
        const auto advanceTo = [&](int at) { m.clock.advance(int(at - m.clock.now())); };
        advanceTo(last + DiskSpaceMonitor::DetectDelayMs - 1);
        EXPECT_EQ(m.monitor.checksRun(), 0);
        advanceTo(last + DiskSpaceMonitor::DetectDelayMs);
        EXPECT_EQ(m.monitor.checksRun(), 1);
        advanceTo(last + DiskSpaceMonitor::CheckIntervalMs - 1);
        EXPECT_EQ(m.monitor.checksRun(), 1) << "one check, and the period moved";
        advanceTo(last + DiskSpaceMonitor::CheckIntervalMs);
        EXPECT_EQ(m.monitor.checksRun(), 2);
    }
}

// In a mount namespace: "d" has exactly 1024 MiB free, "e" 1023 MiB.
TEST(DiskSpaceOnVolumes, DISABLED_Thresholds)
{
    {
        Monitor m(volume(QStringLiteral("d")));
        m.request();
        m.clock.advance(DiskSpaceMonitor::DetectDelayMs);
        ASSERT_EQ(m.monitor.checksRun(), 1);
        EXPECT_EQ(m.monitor.freeSpaceQueries(), 0) << "nothing writes: nothing measured";
        AppData::PlaybackSaving = true;
        m.request();
        m.clock.advance(DiskSpaceMonitor::DetectDelayMs);
        EXPECT_EQ(m.monitor.freeSpaceQueries(), 1);
        EXPECT_EQ(m.warnings.load(), 0) << "exactly 1024 MiB is enough";
    }
    struct Writer {
        const char *what;
        std::atomic<bool> *flag;
    };
    const Writer writers[] = {
        {"a played-back video being saved", &AppData::PlaybackSaving},
        {"a record download", &AppData::RecordDownloading},
    };
    for (const Writer &writer : writers) {
        SCOPED_TRACE(writer.what);
        Monitor m(volume(QStringLiteral("e")));
        *writer.flag = true;
        m.request();
        m.clock.advance(DiskSpaceMonitor::DetectDelayMs - 1);
        EXPECT_EQ(m.warnings.load(), 0);
        m.clock.advance(1);
        EXPECT_EQ(m.warnings.load(), 1) << "1023 MiB warns a second after the request";
        m.clock.advance(DiskSpaceMonitor::CheckIntervalMs);
        EXPECT_EQ(m.warnings.load(), 2);
        m.clock.advance(DiskSpaceMonitor::CheckIntervalMs);
        EXPECT_EQ(m.warnings.load(), 3) << "and again on every period";
        *writer.flag = false;
        m.clock.advance(DiskSpaceMonitor::CheckIntervalMs);
        EXPECT_EQ(m.warnings.load(), 3) << "nothing more once the writing ends";
    }
    {
        Monitor m(volume(QStringLiteral("e")) + QStringLiteral("/../gone/nowhere"));
        AppData::PlaybackSaving = true;
        m.request();
        m.clock.advance(DiskSpaceMonitor::DetectDelayMs);
        EXPECT_EQ(m.warnings.load(), 1) << "a missing volume reads as 0 MiB";
    }
}

TEST(DiskSpace, WarnsBelow1024MiBWhileSomethingWrites)
{
    testvolumes::expectCasePasses({QStringLiteral("d=1024M"), QStringLiteral("e=1023M")},
                                  QStringLiteral("DiskSpaceOnVolumes.DISABLED_Thresholds"));
}

}  // namespace
