/*
 * Exercises the two concurrent maps, first in one thread and then, for the sharded one, under
 * eight threads that write, remove and read. Lookups return an optional, so a missing key is an
 * empty result and not a default value. The last test checks consistency once all threads have
 * ended.
 */
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "cmap/shardedmap.h"
#include "cmap/syncmap.h"

namespace pellwin::cmap {
namespace {

TEST(ShardedMap, Basics) {
    ShardedMap<int> m;
    m.Set("a", 1);
    m.Set("b", 2);
    m.Set("a", 3);
    EXPECT_EQ(*m.Get("a"), 3);
    EXPECT_FALSE(m.Get("z").has_value());
    EXPECT_EQ(m.Count(), 2u);
    EXPECT_TRUE(m.Remove("a"));
    EXPECT_FALSE(m.Remove("a"));
    int seen = 0;
    m.IterCb([&](const std::string& k, const int& v) {
        EXPECT_EQ(k, "b");
        EXPECT_EQ(v, 2);
        ++seen;
    });
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(m.Items().size(), 1u);
}

TEST(SyncMap, RangeMayChangeTheMap) {
    SyncMap<uint64_t, int> m;
    for (uint64_t i = 0; i < 10; ++i) m.Store(i, static_cast<int>(i));
    // The callback deletes the entry it is being shown, which Range has to allow. Returning true
    // asks for the next entry.
    m.Range([&](const uint64_t& k, const int&) {
        m.Delete(k);
        return true;
    });
    EXPECT_EQ(m.Len(), 0u);
    auto [v, loaded] = m.LoadOrStore(5, 50);
    EXPECT_FALSE(loaded);
    // The key now exists, so the stored 50 comes back and 60 is dropped.
    EXPECT_EQ(m.LoadOrStore(5, 60).first, 50);
    EXPECT_EQ(*m.LoadAndDelete(5), 50);
    EXPECT_FALSE(m.Load(5).has_value());
}

TEST(ShardedMap, ConcurrentWritersAndReaders) {
    ShardedMap<int> m;
    std::vector<std::thread> ts;
    for (int t = 0; t < 8; ++t)
        ts.emplace_back([&, t] {
            std::mt19937 rng(t);
            for (int i = 0; i < 20000; ++i) {
                // Only 500 keys for eight threads, so they often meet on the same one.
                std::string k = std::to_string(rng() % 500);
                switch (rng() % 3) {
                case 0: m.Set(k, i); break;
                case 1: m.Remove(k); break;
                default: (void)m.Get(k);
                }
            }
        });
    for (auto& t : ts) t.join();
    EXPECT_EQ(m.Count(), m.Items().size());
}

}  // namespace
}  // namespace pellwin::cmap
