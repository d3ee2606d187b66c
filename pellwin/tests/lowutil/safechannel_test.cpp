#include "lowutil/safechannel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace pellwin::lowutil {
namespace {

TEST(LowutilSafeChannel, SendFindsOnlyAStoredQueue) {
    SafeChannel sc;
    EXPECT_FALSE(sc.Send(1, "never stored"));
    auto q = std::make_shared<ReplyQueue>(2);
    sc.Store(1, q);
    EXPECT_TRUE(sc.Send(1, "answer"));
    EXPECT_EQ(q->TryRecv().value(), "answer");
    sc.Delete(1);
    EXPECT_TRUE(q->Closed());
    EXPECT_FALSE(sc.Send(1, "late"));
    EXPECT_EQ(sc.Len(), 0u);
    sc.Delete(1);  // nothing stored any more: no effect
}

TEST(LowutilSafeChannel, FullQueueRefusesWhileDeleteCompletes) {
    SafeChannel sc;
    auto q = std::make_shared<ReplyQueue>(2);
    sc.Store(9, q);
    EXPECT_TRUE(sc.Send(9, "first"));
    EXPECT_TRUE(sc.Send(9, "second"));
    EXPECT_FALSE(sc.Send(9, "third"));

    // Replies keep coming into the full queue; Delete must still get its turn.
    std::atomic<bool> stop{false};
    std::atomic<int> refused{0};
    std::thread sender([&] {
        while (!stop) refused += sc.Send(9, "more") ? 0 : 1;
    });
    while (refused < 100) std::this_thread::yield();
    std::thread deleter([&] { sc.Delete(9); });
    deleter.join();
    stop = true;
    sender.join();
    EXPECT_TRUE(q->Closed());
    EXPECT_EQ(q->Len(), 2u);  // the two first replies, nothing after
    EXPECT_EQ(q->TryRecv().value(), "first");
}

TEST(LowutilSafeChannel, ManyThreadsStoreSendAndDelete) {
    SafeChannel sc;
    constexpr int kThreads = 16;
    constexpr int kRounds = 300;
    std::atomic<int> wrongReplies{0};
    std::atomic<int> ownRefused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                uint64_t seq = static_cast<uint64_t>(t) * 100000 + static_cast<uint64_t>(i);
                auto q = std::make_shared<ReplyQueue>(2);
                sc.Store(seq, q);
                if (!sc.Send(seq, std::to_string(seq))) ++ownRefused;
                // Replies for a neighbour's numbers, stored or not.
                uint64_t other = static_cast<uint64_t>((t + 1) % kThreads) * 100000 + static_cast<uint64_t>(i);
                (void)sc.Send(other, std::to_string(other));
                while (auto r = q->TryRecv())
                    if (*r != std::to_string(seq)) ++wrongReplies;
                sc.Delete(seq);
                EXPECT_FALSE(sc.Send(seq, "after delete"));
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrongReplies.load(), 0);
    EXPECT_EQ(ownRefused.load(), 0);
    EXPECT_EQ(sc.Len(), 0u);
}

}  // namespace
}  // namespace pellwin::lowutil
