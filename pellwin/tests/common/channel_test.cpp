/*
 * Checks the bounded channel in one thread and across several: values come out in order, a full
 * channel refuses TrySend, and a closed one refuses new values but still hands out those queued.
 * Blocked senders and timed receivers must also notice the close.
 */
#include "baselib/common/channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "testsupport/wait.h"

namespace pellwin {
namespace {

using namespace std::chrono_literals;

TEST(Channel, BoundedFifoWithClose) {
    Channel<int> ch(2);
    EXPECT_TRUE(ch.TrySend(1));
    EXPECT_TRUE(ch.TrySend(2));
    EXPECT_FALSE(ch.TrySend(3));  // full
    EXPECT_EQ(ch.Len(), 2u);
    EXPECT_EQ(*ch.Recv(), 1);
    ch.Close();
    EXPECT_FALSE(ch.Send(4));
    EXPECT_EQ(*ch.Recv(), 2);  // queued values survive the close
    EXPECT_FALSE(ch.Recv().has_value());
}

TEST(Channel, TimedReceive) {
    Channel<int> ch(1);
    int v = 0;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ch.RecvFor(30ms, v), RecvStatus::Timeout);
    // The bound is a little under the 30 ms asked for, to leave room for timer granularity.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 25ms);
    std::thread t([&] { ch.Send(9); });
    EXPECT_EQ(ch.RecvFor(5s, v), RecvStatus::Ok);
    EXPECT_EQ(v, 9);
    t.join();
    ch.Close();
    EXPECT_EQ(ch.RecvFor(5s, v), RecvStatus::Closed);
}

TEST(Channel, ProducersAndConsumerAcrossThreads) {
    Channel<int> ch(8);
    std::vector<std::thread> producers;
    for (int p = 0; p < 4; ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < 1000; ++i) ch.Send(p * 1000 + i);
        });
    long sum = 0;
    // Receiving comes before the joins: with room for 8 values the producers would block, and
    // joining them first would hang.
    for (int i = 0; i < 4000; ++i) sum += *ch.Recv();
    for (auto& t : producers) t.join();
    // The values p * 1000 + i are 0 to 3999, each sent once, so a lost or doubled value is likely
    // to change the sum.
    EXPECT_EQ(sum, 4000L * 3999 / 2);
    // A sender blocked on a full channel wakes when it closes.
    Channel<int> full(1);
    full.Send(1);
    std::atomic<bool> sending{false};
    std::thread blocked([&] {
        sending = true;
        EXPECT_FALSE(full.Send(2));
    });
    // The close meets the blocked send, or comes just before it.
    EXPECT_TRUE(ostrel::testsupport::waitUntil([&] { return sending.load(); }));
    full.Close();
    blocked.join();
}

}  // namespace
}  // namespace pellwin
