// Pre-allocation of the waiter pool. Each case needs a fresh process (the
// pool is set up once per process); the build registers one test per case.
#include <gtest/gtest.h>

#include <vector>

#include "mirv_common.h"

namespace {

void counts(uint32_t* free_count, uint32_t* busy_count) { mirv_msg_userdata_get_counts(free_count, busy_count); }

}  // namespace

TEST(WaiterPoolInit, PreallocatesOnceAndGrowsOnDemand) {
    uint32_t free_count = 99, busy = 99;
    counts(&free_count, &busy);
    EXPECT_EQ(free_count, 0u);
    EXPECT_EQ(busy, 0u);

    mirv_msg_userdata_init(4);
    counts(&free_count, &busy);
    EXPECT_EQ(free_count, 4u);
    mirv_msg_userdata_init(8);  // only the first call counts
    counts(&free_count, &busy);
    EXPECT_EQ(free_count, 4u);

    std::vector<mirv_msg_userdata_s*> taken;
    for (int i = 0; i < 6; ++i) {
        taken.push_back(mirv_msg_userdata_new(nullptr, nullptr, nullptr));
        ASSERT_NE(taken.back(), nullptr);
    }
    counts(&free_count, &busy);
    EXPECT_EQ(free_count, 0u);
    EXPECT_EQ(busy, 6u);
    for (auto* w : taken) EXPECT_EQ(mirv_msg_userdata_wait_and_free(w, 0), 114);
    counts(&free_count, &busy);
    EXPECT_EQ(free_count, 6u) << "records are kept, never freed";
    EXPECT_EQ(busy, 0u);
}

TEST(WaiterPoolInit, CountBelowOneAllocatesNothing) {
    mirv_msg_userdata_init(-3);
    uint32_t free_count = 99, busy = 99;
    counts(&free_count, &busy);
    EXPECT_EQ(free_count, 0u);
    mirv_msg_userdata_s* w = mirv_msg_userdata_new(nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    mirv_msg_userdata_free(w);
    counts(&free_count, &busy);
    EXPECT_EQ(free_count, 1u);
    EXPECT_EQ(busy, 0u);
}
