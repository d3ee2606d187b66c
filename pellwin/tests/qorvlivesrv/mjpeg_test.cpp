// MJPEG subscribers: newest wins, closing, counts, and many feeders.
#include "qorvrtsp/qorvlivesrv/mjpeg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "camera.h"
#include "testsupport/wait.h"

namespace pellwin::qorvlivesrv {
namespace {

using namespace testing;

Picture picture(uint32_t n) {
    Bytes b(4);
    for (int i = 0; i < 4; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (8 * i));
    return liveengine::hub::SharedBytes::Own(std::move(b));
}

uint32_t number(const Picture& p) {
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i) n |= static_cast<uint32_t>(p.data[i]) << (8 * i);
    return n;
}

TEST(Mjpeg, AnUnreadSubscriberHoldsOnlyTheNewest) {
    auto m = std::make_shared<MjpegMgr>();
    auto s = m->Sub();
    EXPECT_EQ(s->ID().size(), 32u);
    for (uint32_t i = 1; i <= 5; ++i) s->Write(picture(i));
    EXPECT_EQ(s->Frame().Len(), 1u);
    auto got = s->Frame().TryRecv();
    ASSERT_TRUE(got);
    EXPECT_EQ(number(*got), 5u);
    m->writeSub(picture(6));
    got = s->Frame().TryRecv();
    ASSERT_TRUE(got);
    EXPECT_EQ(number(*got), 6u);
}

TEST(Mjpeg, ClosingAndCounts) {
    auto m = std::make_shared<MjpegMgr>();
    EXPECT_FALSE(m->HasSub());
    EXPECT_EQ(m->SubCount(), 0);
    auto a = m->Sub();
    auto b = m->Sub();
    EXPECT_NE(a->ID(), b->ID());
    EXPECT_TRUE(m->HasSub());
    EXPECT_EQ(m->SubCount(), 2);
    a->Close();
    a->Close();
    a->Write(picture(1));
    EXPECT_EQ(a->Frame().Len(), 0u);
    EXPECT_TRUE(a->Frame().Closed());
    m->Close();
    EXPECT_EQ(m->SubCount(), 2) << "closed subscribers stay until UnSub";
    EXPECT_TRUE(b->IsClosed());
    Picture p;
    EXPECT_EQ(b->Frame().RecvFor(30s, p), RecvStatus::Closed);
    m->UnSub(a);
    m->UnSub(b);
    m->UnSub(b);
    EXPECT_EQ(m->SubCount(), 0);
    EXPECT_FALSE(m->HasSub());
}

TEST(Mjpeg, SixtyFourSubscribersFedFromTwoThreadsEndWithTheLast) {
    auto exec = std::make_shared<Executor>(2);
    auto m = std::make_shared<MjpegMgr>(exec);
    std::vector<MjpegSubPtr> subs;
    for (int i = 0; i < 64; ++i) subs.push_back(m->Sub());
    std::thread t1([&] {
        for (uint32_t i = 0; i < 500; ++i) m->FeedAvPacket(kPayloadJpeg, i, 0, picture(i));
    });
    std::thread t2([&] {
        for (uint32_t i = 500; i < 1000; ++i) m->FeedAvPacket(kPayloadJpeg, i, 0, picture(i));
    });
    t1.join();
    t2.join();
    m->FeedAvPacket(kPayloadJpeg, 0, 0, picture(1000));
    for (const auto& s : subs) {
        bool last = false;
        ASSERT_TRUE(ostrel::testsupport::waitUntil([&] {
            if (auto p = s->Frame().TryRecv()) last = number(*p) == 1000;
            return last;
        }));
        EXPECT_EQ(s->Frame().Len(), 0u) << "never more than one picture";
    }
}

// A task may hold the last reference to its executor (a manager posting
// walks keeps it): dropping it there waits for no worker of its own, and
// the queue behind it still runs.
TEST(Mjpeg, AnExecutorReleasedByItsOwnTaskRunsTheRestAndEnds) {
    auto exec = std::make_shared<Executor>(1);
    std::atomic<int> ran{0};
    std::promise<void> outsideDropped, released;
    auto dropped = outsideDropped.get_future().share();
    auto last = std::make_shared<std::shared_ptr<Executor>>(exec);
    // The first task drops the last reference once nobody else holds one.
    exec->Post([last, dropped, &ran] {
        dropped.wait();
        ++ran;
        last->reset();
    });
    exec->Post([&ran, &released] {
        ++ran;
        released.set_value();
    });
    exec.reset();
    last.reset();
    outsideDropped.set_value();
    auto done = released.get_future();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(ran.load(), 2);
}

// Destroyed from outside while a task runs, or from its own task: every
// queued task runs, the workers end, and the threads they ran on are the
// executor's to join.
TEST(Mjpeg, AnExecutorEndsItsWorkersFromInsideAndOutside) {
    for (bool inside : {false, true}) {
        SCOPED_TRACE(inside ? "from its own task" : "from outside");
        pellwin::Executor threads(pellwin::Executor::Limits{1, 0, std::chrono::seconds(5)});
        auto exec = std::make_unique<Executor>(2, threads);
        std::promise<void> enter, go;
        auto entered = enter.get_future();
        auto release = go.get_future().share();
        std::atomic<int> ran{0};
        exec->Post([&, release] {
            enter.set_value();
            release.wait();
            if (inside) exec.reset();
            ++ran;
        });
        for (int i = 0; i < 3; ++i) exec->Post([&] { ++ran; });
        entered.wait();
        if (inside) {
            go.set_value();
        } else {
            std::thread releaser([&] {
                ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return ran.load() == 3; }));
                go.set_value();
            });
            exec.reset();  // waits for the task that runs and the queue
            EXPECT_EQ(ran.load(), 4);
            releaser.join();
        }
        ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return ran.load() == 4 && threads.Stats().loops == 0; }));
        threads.Stop();
        EXPECT_EQ(threads.Stats().threads, 0u);
    }
}

}  // namespace
}  // namespace pellwin::qorvlivesrv
