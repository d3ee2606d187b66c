// ctest-labels: tsan
// The run-state flags, recording switches and preview references change on
// one thread while the run loop reads them on its own: they are atomics, so
// every change reaches the loop and ThreadSanitizer finds no race.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <thread>

#include "support/testvideothread.h"

namespace {

using meltra_test::TestVideoThread;
using T = AbstractVideoThread;

TEST(VideoThreadFlags, ChangesFromAnotherThreadReachTheRunLoop) {
    QTemporaryDir dir;
    const QString snapName = dir.filePath("snap/live/x.jpg");
    TestVideoThread t;
    t.play();
    t.waitForTurns(1);

    // Each change is held until the loop has seen it, so every counter moves.
    std::thread owner([&] {
        for (int round = 0; round < 50; ++round) {
            t.pause();
            t.waitForTurns(t.turns + 2);
            t.next();
            t.previewRef()++;
            t.snap(snapName);
            t.waitForTurns(t.turns + 2);
            t.recordStart(round % 2 == 0 ? T::MANUAL_RECORD : T::AUTO_RECORD);
            t.waitForTurns(t.turns + 2);
            t.recordStop(T::MANUAL_RECORD);
            t.recordStop(T::AUTO_RECORD);
            t.previewRef()--;
            t.snapFlag() = false;
        }
        t.stop();
    });
    owner.join();
    t.waitForRunEnd();

    EXPECT_GT(t.pausedTurns, 0);
    EXPECT_GT(t.snapTurns, 0);
    EXPECT_GT(t.recordingTurns, 0);
    EXPECT_GT(t.referencedTurns, 0);
    EXPECT_EQ(t.referenceCount(), 0);
    EXPECT_EQ(t.getSnapName(), snapName);
}

TEST(VideoThreadFlags, PlayAndStopCyclesStartAndEndTheLoop) {
    TestVideoThread t;
    for (int cycle = 0; cycle < 20; ++cycle) {
        const long before = t.turns;
        t.play();
        t.waitForTurns(before + 1);
        std::thread stopper([&t] { t.stop(); });
        stopper.join();
        t.waitForRunEnd();
        EXPECT_FALSE(t.isRunning());
        EXPECT_TRUE(t.stopFlag());
    }
}

}  // namespace
