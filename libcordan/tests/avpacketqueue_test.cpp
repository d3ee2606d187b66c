// ctest-labels: tsan
// AVPacketQueue: bounds, time-outs, wake-ups, reset and a long producer /
// consumer run. Threads meet only through the queue's std primitives.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "core_base/avpacketqueue.h"
#include "core_base/wyvavpacket.h"
#include "packetpeer/packetpeer.h"
#include "testsupport/thread_state.h"
#include "testsupport/wait.h"

extern "C" {
#include <libavutil/buffer.h>
}

namespace {

using Clock = std::chrono::steady_clock;

AVPacket* packetWith(uint32_t value) {
    AVPacket* p = wyvav_packet_alloc();
    if (!p || wyvav_new_packet(p, sizeof value) != 0) {
        wyvav_packet_free(&p);
        return nullptr;
    }
    std::memcpy(p->data, &value, sizeof value);
    return p;
}

uint32_t valueOf(const AVPacket* p) {
    uint32_t v = 0;
    std::memcpy(&v, p->data, sizeof v);
    return v;
}

long long msSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

TEST(AVPacketQueue, PushOntoFullQueueIsRefusedAndChangesNothing) {
    AVPacketQueue q(150);
    for (uint32_t i = 0; i < 150; ++i) ASSERT_EQ(q.push(packetWith(i)), 0);
    EXPECT_TRUE(q.isFull());
    AVPacket* extra = packetWith(999);
    EXPECT_EQ(q.push(extra), -3);
    EXPECT_EQ(q.push(nullptr), -3);
    EXPECT_EQ(q.size(), 150);
    wyvav_packet_free(&extra);  // still the caller's

    // The refused pushes released nothing: exactly 150 pops succeed, in order.
    for (uint32_t i = 0; i < 150; ++i) {
        AVPacket* p = nullptr;
        ASSERT_EQ(q.pop(p, 0), 0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(valueOf(p), i);
        wyvav_packet_free(&p);
    }
    AVPacket* none = reinterpret_cast<AVPacket*>(0x1);
    EXPECT_EQ(q.pop(none, 0), -2);
    EXPECT_EQ(none, reinterpret_cast<AVPacket*>(0x1));  // left as it was
    EXPECT_TRUE(q.isEmpty());
}

TEST(AVPacketQueue, PopTimesOutOnEmptyQueue) {
    AVPacketQueue q(150);
    AVPacket* p = nullptr;
    const auto start = Clock::now();
    EXPECT_EQ(q.pop(p, 500), -2);
    const long long waited = msSince(start);
    EXPECT_GE(waited, 450);
    EXPECT_LE(waited, 600);
    EXPECT_EQ(p, nullptr);
}

TEST(AVPacketQueue, NullPushIsAWakeUpMarker) {
    AVPacketQueue q(150);
    ASSERT_EQ(q.push(nullptr), 0);
    EXPECT_EQ(q.size(), 1);
    AVPacket* p = reinterpret_cast<AVPacket*>(0x1);
    EXPECT_EQ(q.pop(p, 0), 0);
    EXPECT_EQ(p, nullptr);
    EXPECT_TRUE(q.isEmpty());
}

TEST(AVPacketQueue, ResetFreesEveryQueuedPacket) {
    AVPacketQueue q(150);
    // Keep a second reference to each queued packet's buffer to see the
    // queue drop its own.
    AVPacket* watch[3];
    for (uint32_t i = 0; i < 3; ++i) {
        AVPacket* p = packetWith(i);
        watch[i] = wyvav_packet_alloc();
        ASSERT_EQ(wyvav_packet_ref(watch[i], p), 0);
        ASSERT_EQ(av_buffer_get_ref_count(watch[i]->buf), 2);
        ASSERT_EQ(q.push(p), 0);
    }
    ASSERT_EQ(q.push(nullptr), 0);
    q.reset();
    EXPECT_EQ(q.size(), 0);
    for (AVPacket*& w : watch) {
        EXPECT_EQ(av_buffer_get_ref_count(w->buf), 1);
        wyvav_packet_free(&w);
    }
    AVPacket* p = nullptr;
    EXPECT_EQ(q.pop(p, 0), -2);  // the semaphore was drained as well
    // The queue is usable afterwards.
    ASSERT_EQ(q.push(packetWith(7)), 0);
    ASSERT_EQ(q.pop(p, 0), 0);
    EXPECT_EQ(valueOf(p), 7u);
    wyvav_packet_free(&p);
}

TEST(AVPacketQueue, DestructionFreesWhatIsQueued) {
    // Leak-checked by LeakSanitizer at exit.
    auto* q = new AVPacketQueue(150);
    for (uint32_t i = 0; i < 20; ++i) ASSERT_EQ(q->push(packetWith(i)), 0);
    delete q;
}

TEST(AVPacketQueue, WaitingReaderIsWoken) {
    AVPacketQueue q(150);
    std::atomic<int> result{99};
    std::atomic<bool> gotNull{false};
    std::atomic<pid_t> readerTid{0};
    std::thread reader([&] {
        readerTid = ostrel::testsupport::systemThreadId();
        AVPacket* p = reinterpret_cast<AVPacket*>(0x1);
        result = q.pop(p, -1);  // no time limit
        gotNull = (p == nullptr);
    });
    EXPECT_TRUE(ostrel::testsupport::waitUntil([&] { return ostrel::testsupport::isAsleep(readerTid); }));
    EXPECT_EQ(result.load(), 99);  // still waiting
    const auto pushed = Clock::now();
    ASSERT_EQ(q.push(nullptr), 0);
    reader.join();
    EXPECT_LT(msSince(pushed), 1000);
    EXPECT_EQ(result.load(), 0);
    EXPECT_TRUE(gotNull.load());
}

TEST(AVPacketQueue, HundredThousandPacketsPassInOrder) {
    AVPacketQueue q(150);
    constexpr uint32_t kCount = 100000;
    std::atomic<uint32_t> refused{0};
    std::thread producer([&] {
        for (uint32_t i = 0; i < kCount; ++i) {
            AVPacket* p = packetWith(i);
            while (q.push(p) == -3) {  // full: the producer keeps its packet and tries again
                ++refused;
                std::this_thread::yield();
            }
        }
    });
    uint32_t expected = 0;
    bool inOrder = true;
    while (expected < kCount) {
        AVPacket* p = nullptr;
        const int rc = q.pop(p, 5000);
        ASSERT_EQ(rc, 0) << "lost after " << expected;
        ASSERT_NE(p, nullptr);
        inOrder = inOrder && valueOf(p) == expected;
        ++expected;
        wyvav_packet_free(&p);
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_TRUE(q.isEmpty());
    AVPacket* p = nullptr;
    EXPECT_EQ(q.pop(p, 0), -2);
}

TEST(AVPacketQueue, CapacityIsBoundedBySemaphoreMaximum) {
    const struct {
        int asked;
        int got;
    } rows[] = {{150, 150}, {1024, 1024}, {5000, 1024}, {0, 0}, {-5, 0}};
    for (const auto& r : rows) {
        AVPacketQueue q(r.asked);
        EXPECT_EQ(q.capacity(), r.got) << r.asked;
    }
    AVPacketQueue none(0);
    EXPECT_TRUE(none.isFull());
    EXPECT_EQ(none.push(nullptr), -3);

    AVPacketQueue max(5000);
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(max.push(nullptr), 0);
    EXPECT_EQ(max.push(nullptr), -3);
    int popped = 0;
    AVPacket* p = nullptr;
    while (max.pop(p, 0) == 0) ++popped;
    EXPECT_EQ(popped, 1024);
}

TEST(AVPacketQueue, AnotherModuleFreesThePackets) {
    AVPacketQueue q(150);
    for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(q.push(packetWith(i)), 0);
    ASSERT_EQ(q.push(nullptr), 0);
    EXPECT_EQ(packetpeer_consume(&q, 101, 0), 100);
    EXPECT_TRUE(q.isEmpty());
}

TEST(CountingSemaphore, MaximumTimeoutAndClose) {
    CountingSemaphore s(0, 2);
    EXPECT_EQ(s.acquire(0), CountingSemaphore::TimedOut);
    EXPECT_TRUE(s.release());
    EXPECT_TRUE(s.release());
    EXPECT_FALSE(s.release());  // at the maximum
    EXPECT_EQ(s.count(), 2);
    EXPECT_EQ(s.acquire(0), CountingSemaphore::Acquired);
    std::atomic<int> waited{-1};
    s.acquire(0);
    std::atomic<pid_t> waiter{0};
    std::thread t([&] {
        waiter = ostrel::testsupport::systemThreadId();
        waited = s.acquire(-1);
    });
    // Closed while the acquire waits.
    EXPECT_TRUE(ostrel::testsupport::waitUntil([&] { return ostrel::testsupport::isAsleep(waiter); }));
    s.close();
    t.join();
    EXPECT_EQ(waited.load(), CountingSemaphore::Closed);
    EXPECT_EQ(s.acquire(100), CountingSemaphore::Closed);
    EXPECT_FALSE(s.release());
}

}  // namespace
