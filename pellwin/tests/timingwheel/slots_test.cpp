// The wheel's slots driven tick by tick: every timer comes out once, at the
// first tick of its due time, later turns included; pages come and go.
#include "timingwheel/slots.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace pellwin::timingwheel {
namespace {

TEST(Slots, EveryTimerOnceAtItsTickAmongThousands) {
    constexpr int64_t kSlots = 64;
    Slots slots(kSlots);
    std::mt19937 rng(7);
    std::map<int, int64_t> due;  // timer -> due tick, many of them turns ahead
    std::map<int, int64_t> fired;
    for (int i = 0; i < 5000; ++i) {
        int64_t t = 1 + static_cast<int64_t>(rng() % (kSlots * 20));
        due[i] = t;
        slots.Add(t, [&fired, i, &slots] { (void)slots; fired[i] = -1; });
    }
    EXPECT_EQ(slots.Pending(), 5000u);
    for (int64_t t = 1; t <= kSlots * 20; ++t) {
        auto fns = slots.Take(t);
        for (auto& fn : fns) fn();
        for (auto& [i, when] : fired)
            if (when == -1) when = t;
    }
    ASSERT_EQ(fired.size(), due.size());
    for (auto& [i, t] : due) EXPECT_EQ(fired[i], t) << "timer " << i;
    EXPECT_EQ(slots.Pending(), 0u);
    EXPECT_EQ(slots.PagesInUse(), 0u);
}

TEST(Slots, OrderWithinATickAndLaterTurnsStay) {
    Slots slots(8);
    std::vector<int> order;
    slots.Add(3, [&] { order.push_back(1); });
    slots.Add(11, [&] { order.push_back(9); });  // same slot, next turn
    slots.Add(3, [&] { order.push_back(2); });
    for (auto& fn : slots.Take(3)) fn();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(slots.Pending(), 1u);
    for (auto& fn : slots.Take(11)) fn();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 9}));
}

TEST(Slots, AMillionSlotsHoldPagesOnlyWhileUsed) {
    Slots slots(1000000);
    EXPECT_EQ(slots.PagesInUse(), 0u);
    slots.Add(5, [] {});
    slots.Add(999999, [] {});
    EXPECT_EQ(slots.PagesInUse(), 2u);
    EXPECT_EQ(slots.Take(5).size(), 1u);
    EXPECT_EQ(slots.PagesInUse(), 1u);
}

}  // namespace
}  // namespace pellwin::timingwheel
