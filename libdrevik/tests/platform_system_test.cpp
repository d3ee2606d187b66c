// Memory settings, statistics, the connection budget and pooled allocation.
#include <gtest/gtest.h>

#include <vector>

#include <cstring>

#include "log_capture.h"
#include "system/platform_system.h"

using drevik_test::LogCapture;

namespace {

class MemorySettings : public ::testing::Test {
protected:
    void SetUp() override {
        ssystem_set_log_cb(LogCapture::serviceSink);
        LogCapture::take();
    }
    void TearDown() override {
        ssystem_free_meminfo();
        ssystem_meminfo none{};
        ssystem_set_meminfo(&none);
        ssystem_set_log_cb(nullptr);
    }
};

ssystem_meminfo poolOf(uint32_t size, uint32_t connections, uint32_t streams) {
    ssystem_meminfo info{};
    info.openmempool = 1;
    info.max_mem_size = size;
    info.max_videostreams_counts = streams;
    info.allmax_connect_counts = connections;
    return info;
}

}  // namespace

TEST_F(MemorySettings, ConnectionBudget) {
    ssystem_meminfo plain{};
    ASSERT_EQ(ssystem_set_meminfo(&plain), 0);
    EXPECT_EQ(ssystem_get_realconnect_mem_size(), 1048576u);
    plain.connect_mem_size = 500000;
    ASSERT_EQ(ssystem_set_meminfo(&plain), 0);
    EXPECT_EQ(ssystem_get_realconnect_mem_size(), 500000u);

    ssystem_meminfo pooled = poolOf(2000000, 10, 5);
    ASSERT_EQ(ssystem_set_meminfo(&pooled), 0);
    EXPECT_EQ(ssystem_get_realconnect_mem_size(), 308249u);
    EXPECT_EQ(ssystem_get_allmax_connect_counts(), 10u);

    ssystem_free_meminfo();
    ssystem_meminfo zeroStreams = poolOf(2000000, 10, 0);
    ASSERT_EQ(ssystem_set_meminfo(&zeroStreams), 0);
    EXPECT_EQ(ssystem_get_realconnect_mem_size(), 2000000u - 131072u - 327680u);
}

TEST_F(MemorySettings, PooledAllocationShowsInTheStatistics) {
    ssystem_meminfo pooled = poolOf(2000000, 10, 5);
    ASSERT_EQ(ssystem_set_meminfo(&pooled), 0);
    void* p = ssystem_malloc(100);
    ASSERT_NE(p, nullptr);
    ssystem_meminfo_stat stat{};
    ASSERT_EQ(ssystem_get_meminfo(&stat), 0);
    EXPECT_EQ(stat.openmempool, 1);
    EXPECT_EQ(stat.max_mem_size, 2000000u);
    EXPECT_EQ(stat.allmax_connect_counts, 10u);
    EXPECT_EQ(stat.max_videostreams_counts, 5u);
    EXPECT_EQ(stat.max_malloc_mem_size, 2000000u);
    // 100 bytes plus the 8 that put the area on an 8-byte boundary: a chunk of
    // 108 data bytes and 44 of tags.
    EXPECT_EQ(stat.used_mem_size, 152u);
    EXPECT_EQ(stat.used_mem_data_size, 112u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    ssystem_free(p);
    ssystem_free(nullptr);
    ASSERT_EQ(ssystem_get_meminfo(&stat), 0);
    EXPECT_EQ(stat.used_mem_size, 0u);

    // Every pooled area can hold pointers and 64-bit fields, whatever the
    // sizes before it; all of it returns to the pool.
    std::vector<void*> areas;
    for (size_t size = 1; size <= 70; ++size) {
        void* a = ssystem_malloc(size);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u) << size;
        areas.push_back(a);
    }
    for (void* a : areas) ssystem_free(a);
    ASSERT_EQ(ssystem_get_meminfo(&stat), 0);
    EXPECT_EQ(stat.used_mem_size, 0u);

    // A zero-size request fails in the pool and says so.
    EXPECT_EQ(ssystem_malloc(0), nullptr);
    auto lines = LogCapture::take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 1u);
    EXPECT_TRUE(LogCapture::contains(lines, "ssystem_malloc err \n"));
}

TEST_F(MemorySettings, StatisticsWithoutAPoolLeaveTheCountsAlone) {
    ssystem_meminfo plain{};
    plain.connect_mem_size = 7;
    plain.allmax_connect_counts = 3;
    ASSERT_EQ(ssystem_set_meminfo(&plain), 0);
    ssystem_meminfo_stat stat;
    std::memset(&stat, 0xab, sizeof stat);
    ASSERT_EQ(ssystem_get_meminfo(&stat), 0);
    EXPECT_EQ(stat.connect_mem_size, 7u);
    EXPECT_EQ(stat.allmax_connect_counts, 3u);
    EXPECT_EQ(stat.max_malloc_mem_size, 0xababababu);
    EXPECT_EQ(stat.used_mem_size, 0xababababu);
    EXPECT_EQ(ssystem_get_meminfo(nullptr), -1);
    void* p = ssystem_malloc(0);  // the system allocator serves an empty request
    ssystem_free(p);
}

TEST_F(MemorySettings, APoolThatCannotOpenKeepsThePreviousSettings) {
    ssystem_meminfo plain{};
    plain.connect_mem_size = 4096;
    ASSERT_EQ(ssystem_set_meminfo(&plain), 0);
    ssystem_meminfo tooSmall = poolOf(10, 1, 1);
    EXPECT_EQ(ssystem_set_meminfo(&tooSmall), -1);
    auto lines = LogCapture::take();
    EXPECT_TRUE(LogCapture::contains(lines, "ssystem_set_memparam MemoryPoolInit err \n"));
    ssystem_meminfo_stat stat{};
    ssystem_get_meminfo(&stat);
    EXPECT_EQ(stat.openmempool, 0);
    EXPECT_EQ(stat.connect_mem_size, 4096u);
    EXPECT_EQ(ssystem_get_realconnect_mem_size(), 4096u);
}

TEST_F(MemorySettings, FullPoolRefusesAndLogs) {
    ssystem_meminfo pooled = poolOf(1000, 0, 1);
    ASSERT_EQ(ssystem_set_meminfo(&pooled), 0);
    void* a = ssystem_malloc(900);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(ssystem_malloc(100), nullptr);
    EXPECT_TRUE(LogCapture::contains(LogCapture::take(), "ssystem_malloc err"));
    ssystem_free(a);
    EXPECT_EQ(ssystem_free_meminfo(), 0);
    EXPECT_EQ(ssystem_free_meminfo(), 0);
}
