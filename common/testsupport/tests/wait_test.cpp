/*
 * Exercises two polling waits: waitUntil, which only reads its condition again and again, and
 * waitUntilPumping, which also serves the calling thread's Qt events while it waits. The Qt tests
 * share one application object, so each calls app() before it posts or pumps. Where a condition
 * must come true, 10 seconds is only an upper bound; the waits meant to fail use 10 or 20 ms. The
 * last test leaves a quit pending on the shared application, so a pumping test placed after it
 * would run in that state.
 */
#include "testsupport/wait.h"
#include "testsupport/wait_qt.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;
using ostrel::testsupport::waitUntil;
using ostrel::testsupport::waitUntilPumping;

namespace {

// QCoreApplication keeps references to argc and argv, so they are static like the instance and
// stay valid as long as it does.
QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "wait_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

} // namespace

TEST(WaitUntil, SeesAConditionAnotherThreadMakesTrue) {
    std::atomic<bool> done{false};
    std::thread setter([&] { done = true; });
    EXPECT_TRUE(waitUntil([&] { return done.load(); }, 10s));
    // The thread writes to a local by reference, so it must be joined before the test returns. The
    // check above is an EXPECT, so a failure still reaches the join; destroying a joinable thread
    // would end the program.
    setter.join();
}

TEST(WaitUntil, GivesUpOnAConditionThatNeverHolds) {
    int reads = 0;
    EXPECT_FALSE(waitUntil([&] { return ++reads < 0; }, 20ms, 1ms));
    EXPECT_GE(reads, 2) << "read at least once before and once at the deadline";
}

TEST(WaitUntil, MillisecondOverloadWaitsTheSameWay) {
    std::atomic<int> count{0};
    std::thread counter([&] { for (int i = 0; i < 3; ++i) ++count; });
    EXPECT_TRUE(waitUntil([&] { return count.load() == 3; }, 10000));
    counter.join();
    EXPECT_FALSE(waitUntil([] { return false; }, 10, 1));
}

TEST(WaitUntilPumping, ServesEventsPostedToThisThread) {
    app();
    bool delivered = false;
    QObject receiver;
    // Runs only when this thread's event loop runs: a plain waitUntil would
    // never see it.
    QMetaObject::invokeMethod(&receiver, [&] { delivered = true; }, Qt::QueuedConnection);
    // Must come before the pumping wait: it shows that the event stays queued, and leaves it there
    // for the next line to serve.
    EXPECT_FALSE(waitUntil([&] { return delivered; }, 20ms, 1ms));
    EXPECT_TRUE(waitUntilPumping([&] { return delivered; }, 10s));
}

TEST(WaitUntilPumping, ServesAQueuedSignalFromAnotherThread) {
    app();
    QObject receiver;
    std::atomic<bool> delivered{false};
    std::thread sender([&] {
        // The sender only posts. The lambda runs in the thread the receiver lives in, which is the
        // test's own.
        QMetaObject::invokeMethod(&receiver, [&] { delivered = true; }, Qt::QueuedConnection);
    });
    EXPECT_TRUE(waitUntilPumping([&] { return delivered.load(); }, 10s));
    sender.join();
}

TEST(WaitUntilPumping, GivesUpAfterTheDeadline) {
    app();
    EXPECT_FALSE(waitUntilPumping([] { return false; }, 20ms, 1ms));
    EXPECT_FALSE(waitUntilPumping([] { return false; }, 10, 1));
}

TEST(WaitUntilPumping, StillServesEventsAfterTheApplicationWasToldToQuit)
{
    app();
    // exit() with no loop running leaves the quit pending: a nested event
    // loop would return at once from then on.
    QCoreApplication::exit(0);
    bool delivered = false;
    QObject receiver;
    QMetaObject::invokeMethod(&receiver, [&] { delivered = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(waitUntilPumping([&] { return delivered; }, 10s));
    bool deleted = false;
    auto *doomed = new QObject;
    QObject::connect(doomed, &QObject::destroyed, [&] { deleted = true; });
    // Deferred deletion is checked separately because calling processEvents in a loop, with no
    // event loop running, does not serve it, while an ordinary queued call would get through.
    doomed->deleteLater();
    EXPECT_TRUE(waitUntilPumping([&] { return deleted; }, 10s));
}
