// ctest-labels: tsan
// The exported packet functions, including the arguments FFmpeg itself
// would crash on.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "core_base/wyvavpacket.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/error.h>
}

namespace {

TEST(WyvavPacket, AllocNewRefUnrefFree) {
    AVPacket* p = wyvav_packet_alloc();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->size, 0);
    ASSERT_EQ(wyvav_new_packet(p, 1056), 0);
    EXPECT_EQ(p->size, 1056);
    std::memset(p->data, 0xab, p->size);

    AVPacket* q = wyvav_packet_alloc();
    ASSERT_EQ(wyvav_packet_ref(q, p), 0);
    EXPECT_EQ(q->data, p->data);  // shared, not copied
    EXPECT_EQ(av_buffer_get_ref_count(p->buf), 2);
    wyvav_packet_unref(q);
    EXPECT_EQ(q->data, nullptr);
    EXPECT_EQ(av_buffer_get_ref_count(p->buf), 1);

    wyvav_packet_free(&p);
    wyvav_packet_free(&q);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(q, nullptr);
}

TEST(WyvavPacket, NullAndBadSizesAreRefused) {
    EXPECT_EQ(wyvav_new_packet(nullptr, 100), AVERROR(EINVAL));
    AVPacket* p = wyvav_packet_alloc();
    EXPECT_EQ(wyvav_new_packet(p, -1), AVERROR(EINVAL));
    EXPECT_LT(wyvav_new_packet(p, INT_MAX), 0);
    EXPECT_EQ(wyvav_new_packet(p, 0), 0);
    EXPECT_EQ(p->size, 0);
    EXPECT_EQ(wyvav_packet_ref(nullptr, p), AVERROR(EINVAL));
    EXPECT_EQ(wyvav_packet_ref(p, nullptr), AVERROR(EINVAL));
    wyvav_packet_unref(nullptr);
    wyvav_packet_free(nullptr);
    wyvav_packet_free(&p);
    wyvav_packet_free(&p);  // already null: nothing happens
    EXPECT_EQ(p, nullptr);
}

TEST(WyvavPacket, RefOfAnEmptyPacket) {
    AVPacket* empty = wyvav_packet_alloc();
    AVPacket* copy = wyvav_packet_alloc();
    EXPECT_EQ(wyvav_packet_ref(copy, empty), 0);
    EXPECT_EQ(copy->size, 0);
    wyvav_packet_free(&empty);
    wyvav_packet_free(&copy);
}

}  // namespace
