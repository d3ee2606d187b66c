// Sessions.CompareAndRemove: a key goes only while it holds the value given.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "qerpc/sess/sess.h"

namespace pellwin::sess {
namespace {

class CompareAndRemove : public ::testing::TestWithParam<bool> {};

TEST_P(CompareAndRemove, RemovesOnlyTheValueItHolds) {
    Sessions<std::shared_ptr<int>> s(-1);
    s.UseCmap(GetParam());
    auto older = std::make_shared<int>(1);
    auto newer = std::make_shared<int>(2);
    ASSERT_TRUE(s.Push("k", older).ok());
    ASSERT_TRUE(s.Push("k", newer).ok());
    EXPECT_FALSE(s.CompareAndRemove("k", older));
    EXPECT_EQ(s.Len(), 1);
    EXPECT_EQ(s.Get("k").value(), newer);
    EXPECT_FALSE(s.CompareAndRemove("absent", newer));
    EXPECT_TRUE(s.CompareAndRemove("k", newer));
    EXPECT_EQ(s.Len(), 0);
    EXPECT_EQ(s.Count(), 0);
    EXPECT_FALSE(s.CompareAndRemove("k", newer));
}

TEST_P(CompareAndRemove, RacingReplacementsKeepTheCountRight) {
    Sessions<std::shared_ptr<int>> s(0);
    s.UseCmap(GetParam());
    std::vector<std::thread> ts;
    for (int t = 0; t < 4; ++t) {
        ts.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                auto v = std::make_shared<int>(i);
                std::string key = "k" + std::to_string((t * 7 + i) % 16);
                (void)s.Push(key, v);
                (void)s.CompareAndRemove(key, v);
            }
        });
    }
    for (auto& t : ts) t.join();
    int entries = 0;
    s.RangeMap([&](const std::string&, const std::shared_ptr<int>&) {
        ++entries;
        return true;
    });
    EXPECT_EQ(s.Count(), entries);
}

INSTANTIATE_TEST_SUITE_P(Stores, CompareAndRemove, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "sharded" : "general"; });

}  // namespace
}  // namespace pellwin::sess
