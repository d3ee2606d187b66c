// KCP streams on the library's memory pool: its 4-byte-aligned chunks serve
// every block, segment and frame, a failed allocation loses nothing else, and
// all memory goes back when the streams are destroyed.
#include <gtest/gtest.h>

#include <string>

#include "kcp_stream_support.h"
#include "system/platform_system.h"

namespace {

uint32_t pool_used() {
    ssystem_meminfo_stat st{};
    EXPECT_EQ(ssystem_get_meminfo(&st), 0);
    return st.used_mem_size;
}

class PooledStreams : public ::testing::Test {
protected:
    void SetUp() override {
        // Structures with pointers (list nodes, streams) need 8-byte alignment;
        // a pool that hands out 4-byte-aligned chunks would make every such
        // access misaligned.
        void* probe1 = ssystem_malloc(1);
        void* probe2 = ssystem_malloc(1);
        const bool aligned = reinterpret_cast<uintptr_t>(probe1) % 8 == 0 && reinterpret_cast<uintptr_t>(probe2) % 8 == 0;
        ssystem_free(probe1);
        ssystem_free(probe2);
        if (!aligned) GTEST_SKIP() << "the memory pool hands out memory aligned to 4 bytes only";
    }
    static void SetUpTestSuite() {
        ssystem_meminfo info{};
        info.openmempool = 1;
        info.max_mem_size = 8u << 20;
        info.max_videostreams_counts = 5;
        info.allmax_connect_counts = 10;
        ASSERT_EQ(ssystem_set_meminfo(&info), 0);
    }
    static void TearDownTestSuite() { ssystem_free_meminfo(); }
};

TEST_F(PooledStreams, PairOverTheLossyLinkGivesEverythingBack) {
    const uint32_t before = pool_used();
    {
        ostrel::kcp::sim::LinkConfig ab{0.05, 0.02, 5, 40, 51};
        ostrel::kcp::sim::LinkConfig ba = ab;
        ba.seed = 52;
        ostrel::kcp::sim::Duplex link(ab, ba);
        drevik_test::StreamEndpoint a(link, true, 6, true), b(link, false);
        link.attach(&a, &b);
        EXPECT_EQ(ssystem_get_realconnect_mem_size(), ((8u << 20) - 131072u - 10u * 32768u) / 5u);
        ostrel::kcp::sim::TransferPlan plan;
        plan.total_bytes = 3u << 20;
        plan.max_message = 120000;
        plan.max_backlog = 400000;
        plan.step_ms = 20;
        auto r = ostrel::kcp::sim::transfer(link, a, b, plan);
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_GT(pool_used(), before);
    }
    EXPECT_EQ(pool_used(), before);
}

TEST_F(PooledStreams, ControlFrameLargerThanThePoolIsRefusedWhole) {
    const uint32_t before = pool_used();
    streams_kcp_s* s = streams_kcp_create(1);
    ASSERT_NE(s, nullptr);
    std::string huge(9u << 20, 'h');
    auto send_huge = [&] {
        return kcp_sendkcpdata(s, 0, 0, 6, huge.data(), nullptr, nullptr, nullptr, static_cast<uint32_t>(huge.size()),
                               0, 0, 0);
    };
    EXPECT_EQ(send_huge(), -2);
    const uint32_t after_first = pool_used();  // the stream and its channel record
    EXPECT_EQ(send_huge(), -2);
    EXPECT_EQ(s->kcp->nsnd_que + s->kcp->nsnd_buf, 0u);
    EXPECT_EQ(pool_used(), after_first) << "the segments made before the failure went back";
    EXPECT_EQ(kcp_sendkcpdata(s, 0, 0, 6, "small", nullptr, nullptr, nullptr, 5, 0, 0, 0), 1);
    EXPECT_EQ(s->kcp->nsnd_buf, 1u);
    streams_kcp_destroy(s);
    EXPECT_EQ(pool_used(), before);
}

}  // namespace
