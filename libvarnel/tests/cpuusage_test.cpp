// The CPU usage sampler: priming tick, process and system shares, stop.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <thread>

#include <time.h>
#include <unistd.h>

#include "other/cpuusage.h"
#include "testgui/helpertest.h"
#include "testsupport/wait_qt.h"

namespace {

struct Report {
    double sys;
    double proc;
    qint64 at;
};

// The sampler's reports, each stamped when it came, until `count` have come
// (or the time-out passed).
QList<Report> collect(CpuUsage &usage, const QElapsedTimer &clock, int count, int timeoutMs)
{
    QList<Report> reports;
    QObject scope;  // the connection ends with this call
    QObject::connect(&usage, &CpuUsage::sig_reportCpuUsage, &scope, [&](double sys, double proc) {
        reports.append({sys, proc, clock.elapsed()});
    });
    ostrel::testsupport::waitUntilPumping([&] { return reports.size() >= count; }, timeoutMs);
    return reports;
}

TEST(CpuUsage, InstanceIsOnePerProcess)
{
    helpertest::ensureApp();
    CpuUsage *first = CpuUsage::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CpuUsage::Instance(), first);
    EXPECT_EQ(first->parent(), nullptr);
}

double nowSeconds(clockid_t clock)
{
    timespec ts {};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

TEST(CpuUsage, FirstTickPrimesThenABusyThreadShows)
{
    helpertest::ensureApp();
    CpuUsage usage;
    QElapsedTimer clock;
    clock.start();

    // The process's own clocks read right at each report: what the machine
    // actually gave this process, however loaded it is.
    struct Reading {
        double wall, cpu;
    };
    QList<Reading> readings;
    QObject::connect(&usage, &CpuUsage::sig_reportCpuUsage, [&readings] {
        readings.append({nowSeconds(CLOCK_MONOTONIC), nowSeconds(CLOCK_PROCESS_CPUTIME_ID)});
    });

    std::atomic<bool> run{true};
    std::thread busy([&run] {
        volatile unsigned long long spin = 0;
        while (run.load(std::memory_order_relaxed)) {
            ++spin;
        }
    });

    EXPECT_TRUE(usage.start(200));
    const QList<Report> reports = collect(usage, clock, 6, 10000);
    run = false;
    busy.join();
    usage.stop();

    ASSERT_GE(reports.size(), 4);
    ASSERT_EQ(readings.size(), reports.size());
    EXPECT_EQ(reports.at(0).sys, 0.0);
    EXPECT_EQ(reports.at(0).proc, 0.0);

    const double nproc = static_cast<double>(::sysconf(_SC_NPROCESSORS_ONLN));
    double procSum = 0;
    double sysMax = 0;
    for (int i = 1; i < reports.size(); ++i) {
        const double measured = (readings.at(i).cpu - readings.at(i - 1).cpu) /
                                (readings.at(i).wall - readings.at(i - 1).wall) / nproc;
        EXPECT_NEAR(reports.at(i).proc, measured, 0.2 / nproc + 0.2 * measured) << "tick " << i;
        EXPECT_LE(reports.at(i).sys, 1.0);
        procSum += reports.at(i).proc;
        sysMax = qMax(sysMax, reports.at(i).sys);
    }
    // One spinning thread is up to one processor's worth of the machine.
    const double procMean = procSum / (reports.size() - 1);
    EXPECT_GT(procMean, 0.05 / nproc);
    EXPECT_LT(procMean, 2.5 / nproc);
    EXPECT_GT(sysMax, 0.0);
}

TEST(CpuUsage, StopEndsReportsAndStartTwiceSamplesOncePerTick)
{
    helpertest::ensureApp();
    CpuUsage usage;
    QSignalSpy spy(&usage, &CpuUsage::sig_reportCpuUsage);
    QElapsedTimer clock;
    clock.start();

    usage.start(100);
    usage.start(100);
    const QList<Report> reports = collect(usage, clock, 5, 10000);
    ASSERT_GE(reports.size(), 5);
    for (int i = 1; i < reports.size(); ++i) {
        EXPECT_GE(reports.at(i).at - reports.at(i - 1).at, 40) << "two reports in one tick";
    }

    usage.stop();
    spy.clear();
    QTest::qWait(400);  // four ticks' time: nothing more may follow
    EXPECT_TRUE(spy.isEmpty());
}

}  // namespace
