#include "qerpc/sess/sess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace pellwin::sess {
namespace {

class SessionsBothStores : public ::testing::TestWithParam<bool> {};

TEST_P(SessionsBothStores, LimitAndTexts) {
    auto s = NewSessions<int>(20);
    s->UseCmap(GetParam());
    for (int i = 0; i < 20; ++i) ASSERT_EQ(s->Push("k" + std::to_string(i), i).value(), i + 1);
    auto over = s->Push("k20", 20);
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error().text(), "sess, max connect over flow(20)");
    EXPECT_EQ(over.value(), 20);
    EXPECT_EQ(s->Push("k3", 33).value(), 20);  // an existing key is replaced
    EXPECT_EQ(s->Get("k3").value(), 33);
    EXPECT_EQ(s->Get("nope").error().text(), "sess, not find: nope");
    s->Remove("absent");
    EXPECT_EQ(s->Len(), 20);
    for (int i = 0; i < 20; ++i) s->Remove("k" + std::to_string(i));
    EXPECT_EQ(s->Len(), 0);
    EXPECT_EQ(s->Count(), 0);

    int visited = 0;
    ASSERT_TRUE(s->Push("x", 1).ok());
    ASSERT_TRUE(s->Push("y", 2).ok());
    s->RangeMap([&](const std::string&, const int&) {
        ++visited;
        return false;
    });
    EXPECT_EQ(visited, 1);
    visited = 0;
    EXPECT_TRUE(s->CMapIter([&](const std::string&, const int&) { ++visited; }).ok());
    EXPECT_EQ(visited, 2);
}

TEST_P(SessionsBothStores, LimitsOfTheConstructor) {
    EXPECT_EQ(NewSessions<int>(-1)->Max(), 100);
    EXPECT_EQ(NewSessions<int>(0)->Max(), 10000000);
    auto unlimited = NewSessions<int>(0);
    unlimited->UseCmap(GetParam());
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(unlimited->Push(std::to_string(i), i).ok());
}

TEST_P(SessionsBothStores, ConcurrentPushRemoveNeverPassesTheLimit) {
    auto s = NewSessions<int>(100);
    s->UseCmap(GetParam());
    std::atomic<bool> over{false};
    std::vector<std::thread> ts;
    for (int t = 0; t < 8; ++t)
        ts.emplace_back([&, t] {
            std::mt19937 rng(t * 7 + 1);
            for (int i = 0; i < 20000; ++i) {
                std::string k = std::to_string(rng() % 300);
                if (rng() % 3) {
                    auto r = s->Push(k, i);
                    if (r.value() > 100) over = true;
                } else {
                    s->Remove(k);
                }
                if (s->Count() > 100) over = true;
            }
        });
    for (auto& t : ts) t.join();
    EXPECT_FALSE(over.load());
    int entries = 0;
    s->RangeMap([&](const std::string&, const int&) {
        ++entries;
        return true;
    });
    EXPECT_EQ(s->Count(), entries);
    EXPECT_EQ(s->Len(), entries);
}

INSTANTIATE_TEST_SUITE_P(Stores, SessionsBothStores, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "sharded" : "general"; });

}  // namespace
}  // namespace pellwin::sess
