#include "baselib/cache/cache.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

namespace pellwin {
namespace {

TEST(Cache, BoundAndCounts) {
    Cache<int> c(2);
    EXPECT_EQ(c.Set("a", 1).value(), 1);
    EXPECT_EQ(c.Set("b", 2).value(), 2);
    auto third = c.Set("c", 3);
    ASSERT_FALSE(third.ok());
    EXPECT_EQ(third.error().text(), "cc, max connect over flow(2)");
    EXPECT_EQ(third.value(), 2);
    EXPECT_EQ(c.AddORUpdate("a", 10).value(), 2);
    EXPECT_EQ(c.Get("a").value(), 10);
    c.Del("b");
    EXPECT_EQ(c.Len(), 1);
    EXPECT_EQ(c.Set("c", 3).value(), 2);
    c.Delete("missing");
    EXPECT_EQ(c.Len(), 2);
    EXPECT_EQ(c.Get("zz").error().text(), "cc, not find: zz");
    int visited = 0;
    c.Range([&](const std::string&, const int&) {
        ++visited;
        return false;
    });
    EXPECT_EQ(visited, 1);
    Cache<int> unbounded(0);
    for (int i = 0; i < 500; ++i) ASSERT_TRUE(unbounded.Set(std::to_string(i), i).ok());
}

TEST(Cache, CountNeverDriftsUnderConcurrency) {
    Cache<int> c(0);
    std::vector<std::thread> ts;
    for (int t = 0; t < 8; ++t)
        ts.emplace_back([&, t] {
            std::mt19937 rng(t);
            for (int i = 0; i < 5000; ++i) {
                std::string k = std::to_string(rng() % 64);
                if (rng() & 1) (void)c.Set(k, i);
                else c.Del(k);
            }
        });
    for (auto& t : ts) t.join();
    int keys = 0;
    c.Range([&](const std::string&, const int&) {
        ++keys;
        return true;
    });
    EXPECT_EQ(c.Len(), keys);
}

}  // namespace
}  // namespace pellwin
