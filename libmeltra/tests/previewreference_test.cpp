// ctest-labels: tsan
// The preview counter of one source thread raised and lowered from 32
// threads at once, some of them lowering more often than they raised (a
// widget stopping twice): the counter never goes below zero and each raise
// is taken back exactly once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core_videobase/previewreference.h"
#include "support/testvideothread.h"

namespace {

TEST(PreviewReference, ThirtyTwoThreadsNeverTakeTheCounterBelowZero) {
    struct Row {
        const char* name;
        int lowersPerRaise;
    };
    for (const Row row : {Row{"one lower per raise", 1}, Row{"two lowers per raise", 2}, Row{"three", 3}}) {
        SCOPED_TRACE(row.name);
        meltra_test::TestVideoThread source;
        std::atomic<int>& ref = source.previewRef();
        constexpr int kThreads = 32, kRounds = 2000;
        std::atomic<bool> done{false};
        std::atomic<int> lowest{0};
        std::atomic<long> lowered{0};
        std::thread watcher([&] {
            while (!done) {
                const int now = ref.load();
                if (now < lowest.load()) lowest = now;
            }
        });
        std::vector<std::thread> users;
        for (int t = 0; t < kThreads; ++t) {
            users.emplace_back([&] {
                for (int i = 0; i < kRounds; ++i) {
                    ++ref;
                    for (int k = 0; k < row.lowersPerRaise; ++k) {
                        if (lowerPreviewRefIfAboveZero(ref)) ++lowered;
                        const int now = ref.load();
                        if (now < lowest.load()) lowest = now;
                    }
                }
            });
        }
        for (std::thread& u : users) u.join();
        done = true;
        watcher.join();
        EXPECT_EQ(lowest.load(), 0);
        // Every thread lowers after its own raise, so each raise is taken by
        // exactly one lower and the surplus ones are refused.
        EXPECT_EQ(ref.load(), 0);
        EXPECT_EQ(lowered.load(), static_cast<long>(kThreads) * kRounds);
    }
}

TEST(PreviewReference, ZeroAndBelowAreLeftAlone) {
    for (const int start : {0, -1, -5}) {
        std::atomic<int> ref{start};
        EXPECT_FALSE(lowerPreviewRefIfAboveZero(ref));
        EXPECT_EQ(ref.load(), start);
    }
    std::atomic<int> one{1};
    EXPECT_TRUE(lowerPreviewRefIfAboveZero(one));
    EXPECT_EQ(one.load(), 0);
}

}  // namespace
