#include "baselib/qorvring/ringint64.h"

#include <gtest/gtest.h>

#include "baselib/common/clock.h"
#include "testsupport/wait.h"

namespace pellwin {
namespace {

TEST(RingInt64, WindowOfTheLastSamples) {
    RingInt64 r(4);
    EXPECT_EQ(r.Debug(), "val: [0 0 0 0], idx: 2, max: 4");
    r.Add(5);
    r.Add(0);  // ignored
    EXPECT_EQ(r.Total(), 1);
    EXPECT_EQ(r.Debug(), "val: [0 0 5 0], idx: 3, max: 4");
    int64_t before = common::GetTimeMs();
    auto [sum1, since1] = r.Sum();
    EXPECT_EQ(sum1, 5);
    EXPECT_LE(since1, before);
    r.Add(6);
    r.Add(7);
    // The clock moves on past the first sample's time.
    const int64_t firstAt = since1;
    ASSERT_TRUE(ostrel::testsupport::waitUntil([&] { return common::GetTimeMs() > firstAt; }));
    int64_t afterFirst = common::GetTimeMs();
    r.Add(8);
    r.Add(9);  // the fifth replaces the first sample (5)
    auto [sum, since] = r.Sum();
    EXPECT_EQ(sum, 6 + 7 + 8 + 9);
    EXPECT_EQ(since, since1);  // the replaced sample's time
    EXPECT_LT(since, afterFirst);
    r.SetName("rx");
    EXPECT_EQ(r.Name(), "rx");
    r.Free();
    r.Add(3);
    EXPECT_EQ(r.Sum(), std::make_pair(int64_t{0}, int64_t{0}));
    EXPECT_EQ(r.Debug(), "");
}

}  // namespace
}  // namespace pellwin
