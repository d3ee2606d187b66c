// The periodic service report on a clock the test moves.
#include <gtest/gtest.h>

#include <atomic>

#include "qorvpprof/reportservice.h"
#include "support/manual_clock.h"
#include "testsupport/wait.h"

namespace pellwin::qorvpprof {
namespace {

using ostrel::testsupport::waitUntil;
using namespace std::chrono_literals;

TEST(ReportService, NothingBelowTenSecondsOrWithoutCallback) {
    auto clock = std::make_shared<testsupport::ManualClock>();
    // 9 is the last interval refused. The next check uses 10, which is long enough, so there the
    // null callback alone is the reason for the refusal.
    for (int64_t interval : {-1, 0, 9})
        EXPECT_EQ(ReportService(interval, [](const ServiceInfo&) {}, clock), nullptr) << interval;
    EXPECT_EQ(ReportService(10, nullptr, clock), nullptr);
    EXPECT_EQ(clock->Entered(), 0) << "no timer was armed";
}

TEST(ReportService, ReportsOnceAnIntervalAfterTheLastReport) {
    auto clock = std::make_shared<testsupport::ManualClock>();
    std::atomic<int> reports{0};
    std::atomic<int64_t> lastStart{-1};
    auto task = ReportService(
        10,
        [&](const ServiceInfo& i) {
            // Stored before the counter goes up, so a test that sees the new count also sees the
            // StartLen belonging to it.
            lastStart = i.StartLen;
            ++reports;
        },
        clock);
    ASSERT_NE(task, nullptr);
    for (int round = 1; round <= 3; ++round) {
        // The clock may move only once the task is waiting on it; otherwise the 10 seconds would
        // be measured from a later time and the round would never report.
        ASSERT_TRUE(waitUntil([&] { return clock->Entered() == round; })) << "armed for round " << round;
        clock->Advance(9s);
        EXPECT_EQ(reports.load(), round - 1) << "the interval has not passed";
        const int64_t startBefore = round == 1 ? 0 : lastStart.load();
        clock->Advance(1s);
        ASSERT_TRUE(waitUntil([&] { return reports.load() == round; }));
        // Round 1 has no earlier report to compare with. From round 2 on, StartLen must have grown
        // by 9 + 1 seconds.
        if (round > 1) EXPECT_EQ(lastStart.load(), startBefore + 10);
    }
    task->Stop();
    EXPECT_EQ(task->Runs(), 3);
}

}  // namespace
}  // namespace pellwin::qorvpprof
