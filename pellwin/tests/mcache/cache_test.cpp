#include "common/mcache/cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace pellwin::mcache {
namespace {

TEST(McacheCache, SetKeepsTheFirstValueAndCounts) {
    Cache<std::string> c;
    EXPECT_EQ(c.Set("a", "first").value(), 1);
    EXPECT_EQ(c.Set("b", "other").value(), 2);
    EXPECT_EQ(c.Set("a", "second").value(), 2);  // present: count and value unchanged
    EXPECT_EQ(c.Len(), 2);
    EXPECT_EQ(c.Get("a").value(), "first");

    c.Remove("missing");
    EXPECT_EQ(c.Len(), 2);
    c.Remove("a");
    c.Remove("a");
    EXPECT_EQ(c.Len(), 1);
    EXPECT_EQ(c.Set("a", "again").value(), 2);
    EXPECT_EQ(c.Get("a").value(), "again");

    auto missing = c.Get("sess-1");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().text(), "sess, not find key: sess-1");
    EXPECT_EQ(missing.value(), "");
}

TEST(McacheCache, ValuesAreNotCopiedOrLookedInto) {
    Cache<std::shared_ptr<int>> c;
    auto record = std::make_shared<int>(7);
    ASSERT_TRUE(c.Set("s", record).ok());
    *record = 8;
    EXPECT_EQ(c.Get("s").value().get(), record.get());
    EXPECT_EQ(*c.Get("s").value(), 8);
}

TEST(McacheCache, IterCb) {
    Cache<int> c;
    int calls = 0;
    auto st = c.IterCb([&](const std::string&, const int&) { ++calls; });
    EXPECT_TRUE(st.ok());
    EXPECT_EQ(calls, 0);

    for (int i = 0; i < 10; ++i) ASSERT_TRUE(c.Set("k" + std::to_string(i), i).ok());
    std::set<std::string> seen;
    // The callback uses the same cache: reads, removes the visited key and
    // adds new ones; the walk still ends and visits each old key once.
    st = c.IterCb([&](const std::string& k, const int& v) {
        EXPECT_EQ(c.Get(k).value(), v);
        EXPECT_TRUE(seen.insert(k).second);
        c.Remove(k);
        (void)c.Set("new-" + k, v);
    });
    EXPECT_TRUE(st.ok());
    EXPECT_EQ(seen.size(), 10u);
    EXPECT_EQ(c.Len(), 10);
    EXPECT_FALSE(c.Get("k3").ok());
    EXPECT_EQ(c.Get("new-k3").value(), 3);
}

TEST(McacheCache, CountMatchesEntriesUnderConcurrentUse) {
    Cache<int> c;
    constexpr int kThreads = 16;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&c, t] {
            std::mt19937 rng(static_cast<unsigned>(t) * 7919u + 1u);
            std::uniform_int_distribution<int> key(0, 63), op(0, 2);
            for (int i = 0; i < 3000; ++i) {
                std::string k = std::to_string(key(rng));
                switch (op(rng)) {
                case 0: (void)c.Set(k, i); break;
                case 1: c.Remove(k); break;
                default: (void)c.Get(k); break;
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    int entries = 0;
    (void)c.IterCb([&](const std::string&, const int&) { ++entries; });
    EXPECT_EQ(c.Len(), entries);
}

}  // namespace
}  // namespace pellwin::mcache
