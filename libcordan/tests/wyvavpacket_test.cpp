// ctest-labels: tsan
// The exported packet functions, including the arguments FFmpeg itself
// would crash on.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

#include "core_base/packetbufferpool.h"
#include "core_base/wyvavpacket.h"

#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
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

// ---- reused buffers ----

AVPacket* newPacket(int size) {
    AVPacket* p = wyvav_packet_alloc();
    EXPECT_EQ(wyvav_new_packet(p, size), 0);
    return p;
}

TEST(WyvavPacketPool, AFreedBufferIsTheNextOneOfItsSizeAndLooksNew) {
    const int size = 200 * 1024 + 56;
    AVPacket* p = newPacket(size);
    uint8_t* const data = p->data;
    // Dirty everything, the padding behind the data included.
    std::memset(p->data, 0xab, static_cast<size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE);
    p->pts = 1234;
    p->flags = AV_PKT_FLAG_KEY;
    wyvav_packet_free(&p);

    const uint64_t reused = packetpool::reusedBuffers();
    p = newPacket(size - 1000);  // another size of the same class
    EXPECT_EQ(p->data, data) << "the warm buffer went out again";
    EXPECT_EQ(packetpool::reusedBuffers(), reused + 1);
    EXPECT_EQ(p->size, size - 1000);
    EXPECT_EQ(p->pts, AV_NOPTS_VALUE);
    EXPECT_EQ(p->flags, 0);
    for (int i = 0; i < AV_INPUT_BUFFER_PADDING_SIZE; ++i) ASSERT_EQ(p->data[p->size + i], 0) << i;
    wyvav_packet_free(&p);
}

TEST(WyvavPacketPool, NewDataReleasesWhatThePacketHeld) {
    AVPacket* p = newPacket(5000);
    AVPacket* q = wyvav_packet_alloc();
    ASSERT_EQ(wyvav_packet_ref(q, p), 0);
    EXPECT_EQ(av_buffer_get_ref_count(q->buf), 2);
    ASSERT_EQ(wyvav_new_packet(p, 100), 0);
    EXPECT_EQ(av_buffer_get_ref_count(q->buf), 1) << "the old data is not leaked";
    EXPECT_NE(p->data, q->data);
    wyvav_packet_free(&p);
    wyvav_packet_free(&q);
}

// A freed packet's buffer keeps its FFmpeg reference in the pool: the next
// packet of the class gets the very same reference, so nothing was allocated.
TEST(WyvavPacketPool, TheNextPacketOfAClassTakesTheKeptReference) {
    AVPacket* p = newPacket(1000);
    AVBufferRef* const ref = p->buf;
    wyvav_packet_free(&p);
    p = newPacket(1500);  // the same 2 KiB class
    EXPECT_EQ(p->buf, ref);
    EXPECT_EQ(p->buf->size, static_cast<size_t>(1500 + AV_INPUT_BUFFER_PADDING_SIZE));
    EXPECT_EQ(av_buffer_get_ref_count(p->buf), 1);
    wyvav_packet_unref(p);  // data dropped, record kept: the buffer is kept as well
    ASSERT_EQ(wyvav_new_packet(p, 1200), 0);
    EXPECT_EQ(p->buf, ref);
    EXPECT_EQ(p->size, 1200);
    wyvav_packet_free(&p);
}

// Only a buffer nobody else holds is kept: data another packet still refers
// to stays whole (under AddressSanitizer a kept buffer is poisoned, so a
// wrongly kept one fails the reads below).
TEST(WyvavPacketPool, ABufferStillReferencedIsNotTakenBack) {
    struct Row {
        const char* name;
        bool otherByFFmpeg;  // the other reference dropped with FFmpeg's own function
    } rows[] = {{"other freed through the pool", false}, {"other freed by FFmpeg", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AVPacket* p = newPacket(3000);
        std::memset(p->data, 0x5c, 3000);
        AVPacket* other = row.otherByFFmpeg ? av_packet_alloc() : wyvav_packet_alloc();
        ASSERT_EQ(wyvav_packet_ref(other, p), 0);
        uint8_t* const shared = p->data;
        wyvav_packet_free(&p);
        EXPECT_EQ(av_buffer_get_ref_count(other->buf), 1);
        AVPacket* next = newPacket(3000);
        EXPECT_NE(next->data, shared) << "a buffer in use went out again";
        std::memset(next->data, 0x11, 3000);
        for (int i = 0; i < 3000; ++i) ASSERT_EQ(other->data[i], 0x5c) << i;
        if (row.otherByFFmpeg) {
            av_packet_free(&other);  // the last reference: the buffer's memory goes back to the pool
        } else {
            wyvav_packet_free(&other);
        }
        // Once free it comes back: among the class's idle buffers, which a
        // queue's worth of new packets uses up.
        std::vector<AVPacket*> again;
        bool back = false;
        for (size_t i = 0; i <= packetpool::kIdleBuffersPerClass && !back; ++i) {
            again.push_back(newPacket(3000));
            back = again.back()->data == shared;
        }
        EXPECT_TRUE(back) << "the buffer came back once free";
        for (auto& a : again) wyvav_packet_free(&a);
        wyvav_packet_free(&next);
    }
}

// What a thread kept for itself is handed on when the thread ends: the
// memory stays idle in the pool, not lost and not freed, and another thread
// gets it.
TEST(WyvavPacketPool, AThreadsKeptBuffersOutliveTheThread) {
    constexpr int kPackets = 8;
    std::vector<uint8_t*> seen;
    size_t idleAfterFree = 0;
    std::thread worker([&] {
        std::vector<AVPacket*> out;
        for (int i = 0; i < kPackets; ++i) out.push_back(newPacket(12000));  // the 16 KiB class
        for (AVPacket* p : out) seen.push_back(p->data);
        for (auto& p : out) wyvav_packet_free(&p);
        idleAfterFree = packetpool::idleBytes();
    });
    worker.join();
    EXPECT_EQ(packetpool::idleBytes(), idleAfterFree);
    std::vector<AVPacket*> mine;
    for (int i = 0; i < kPackets; ++i) mine.push_back(newPacket(12000));
    int found = 0;
    for (AVPacket* p : mine) found += std::count(seen.begin(), seen.end(), p->data) > 0 ? 1 : 0;
    EXPECT_EQ(found, kPackets);
    for (auto& p : mine) wyvav_packet_free(&p);
}

TEST(WyvavPacketPool, FFmpegsOwnFunctionsWorkOnPooledPackets) {
    AVPacket* p = newPacket(1000);
    for (int i = 0; i < 1000; ++i) p->data[i] = static_cast<uint8_t>(i);
    ASSERT_EQ(av_grow_packet(p, 300000), 0);  // beyond the buffer: FFmpeg copies into one of its own
    ASSERT_EQ(p->size, 301000);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(p->data[i], static_cast<uint8_t>(i));
    AVPacket* c = av_packet_clone(p);
    ASSERT_NE(c, nullptr);
    av_packet_free(&c);
    wyvav_packet_free(&p);
    // Above the largest class: not pooled, still whole.
    p = newPacket(static_cast<int>(packetpool::kLargestClass) + 1);
    EXPECT_EQ(p->size, static_cast<int>(packetpool::kLargestClass) + 1);
    wyvav_packet_free(&p);
}

// However many packets were out at once, the pool keeps no more idle
// buffers of a class than one queue holds.
TEST(WyvavPacketPool, IdleBuffersStayWithinOneQueuesWorth) {
    const size_t before = packetpool::idleBytes();
    std::vector<AVPacket*> out;
    for (int i = 0; i < 400; ++i) out.push_back(newPacket(100 * 1024));  // the 128 KiB class
    for (auto& p : out) wyvav_packet_free(&p);
    const size_t held = packetpool::idleBytes() - before;
    EXPECT_GT(held, 0u);
    EXPECT_LE(held, packetpool::kIdleBuffersPerClass * 128 * 1024);
}

#if defined(__SANITIZE_ADDRESS__)
// Kept memory is no hiding place for a use after free.
TEST(WyvavPacketPoolDeathTest, UseOfAFreedPacketIsStillCaught) {
    AVPacket* p = newPacket(4000);
    volatile uint8_t* data = p->data;
    AVPacket* record = p;
    wyvav_packet_free(&p);
    EXPECT_DEATH(data[10] = 1, "use-after-poison");
    EXPECT_DEATH(static_cast<void>(*reinterpret_cast<volatile int64_t*>(&record->pts)), "use-after-poison");
}
#endif

// One thread makes packets, another frees them, as a receive thread and a
// reader do.
TEST(WyvavPacketPool, MadeOnOneThreadFreedOnAnother) {
    constexpr int kPackets = 5000;
    std::vector<AVPacket*> made(kPackets, nullptr);
    std::atomic<int> ready{0};
    std::thread maker([&] {
        for (int i = 0; i < kPackets; ++i) {
            made[i] = newPacket(1000 + (i % 7) * 20000);
            made[i]->data[0] = static_cast<uint8_t>(i);
            ready.store(i + 1, std::memory_order_release);
        }
    });
    for (int i = 0; i < kPackets; ++i) {
        while (ready.load(std::memory_order_acquire) <= i) std::this_thread::yield();
        EXPECT_EQ(made[i]->data[0], static_cast<uint8_t>(i));
        wyvav_packet_free(&made[i]);
    }
    maker.join();
}

}  // namespace
