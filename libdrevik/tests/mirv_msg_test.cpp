// Message header check and request waiters of the common module.
#include "mirv_msg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "log_capture.h"
#include "utl_log.h"

using drevik_test::LogCapture;
using Clock = std::chrono::steady_clock;

namespace {

std::vector<uint8_t> message(uint32_t stated, size_t actual, uint32_t magic = MIRV_MSG_MAGIC) {
    mirv_msg_head_s head{};
    head.magic = magic;
    head.version = 1;
    head.length = stated;
    std::vector<uint8_t> m(actual < 64 ? 64 : actual, 0);
    std::memcpy(m.data(), &head, sizeof head);
    m.resize(actual);
    return m;
}

mirv_msg_head_s reply(uint32_t result, uint32_t length = 0) {
    mirv_msg_head_s h{};
    h.magic = MIRV_MSG_MAGIC;
    h.command = 0x10101000;
    h.result = result;
    h.length = length;
    return h;
}

class MirvCommon : public ::testing::Test {
protected:
    void SetUp() override {
        utl_log_set_callback(LogCapture::utilitySink);
        LogCapture::take();
    }
    void TearDown() override {
        EXPECT_EQ(mirv_msg_userdata_busy_count(), 0u) << "every waiter went back";
        utl_log_set_callback(nullptr);
    }
};

}  // namespace

TEST_F(MirvCommon, HeaderCheck) {
    struct Case {
        const char* name;
        std::vector<uint8_t> m;
        int valid;
        const char* log;
    };
    const Case cases[] = {
        {"63 bytes", message(0, 63), 0, "invalid msg 0x"},
        {"64 bytes, no payload", message(0, 64), 1, nullptr},
        {"payload as stated", message(16, 80), 1, nullptr},
        {"80 bytes saying 10", message(10, 80), 0, "invalid msg length 64, 10, 80"},
        {"length near the top", message(0xFFFFFFF0u, 64), 0, "invalid msg length 64, 4294967280, 64"},
        {"wrong magic", message(0, 64, 0x6E7F8A9Cu), 0, "invalid msg flag 6e7f8a9c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mirv_check_msg_valid(c.m.data(), static_cast<uint32_t>(c.m.size())), c.valid);
        const auto lines = LogCapture::take();
        if (c.log != nullptr) {
            EXPECT_TRUE(LogCapture::contains(lines, c.log));
            EXPECT_TRUE(LogCapture::contains(lines, "[MIRV_COM]"));
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
    EXPECT_EQ(mirv_check_msg_valid(static_cast<const mirv_msg_head_s*>(nullptr), 64), 0);
}

TEST_F(MirvCommon, ReplyFillsTheBufferUpToItsCapacity) {
    uint8_t buf[8];
    std::memset(buf, 0xEE, sizeof buf);
    uint32_t len = sizeof buf;
    mirv_msg_head_s head_out{};
    mirv_msg_userdata_s* w = mirv_msg_userdata_new(&head_out, buf, &len);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 8), std::vector<uint8_t>(8, 0)) << "zero-filled at the start";
    const std::vector<uint8_t> payload{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const mirv_msg_head_s h = reply(100, 12);
    mirv_msg_userdata_signal(mirv_msg_userdata_token(w), &h, payload.data(), 12);
    EXPECT_EQ(mirv_msg_userdata_wait_and_free(w, 1000), 100u);
    EXPECT_EQ(len, 8u);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 8), std::vector<uint8_t>(payload.begin(), payload.begin() + 8));
    EXPECT_EQ(head_out.length, 12u);
    EXPECT_EQ(head_out.command, 0x10101000u);
}

TEST_F(MirvCommon, ReplyWithoutPayloadSetsLengthZero) {
    uint8_t buf[16];
    std::memset(buf, 0xEE, sizeof buf);
    uint32_t len = sizeof buf;
    mirv_msg_userdata_s* w = mirv_msg_userdata_new(nullptr, buf, &len);
    const mirv_msg_head_s h = reply(100);
    mirv_msg_userdata_signal(mirv_msg_userdata_token(w), &h, nullptr, 0);
    EXPECT_EQ(mirv_msg_userdata_wait_and_free(w, 1000), 100u);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 16), std::vector<uint8_t>(16, 0));
}

TEST_F(MirvCommon, FailureResultStillCarriesThePayload) {
    uint8_t buf[4] = {0};
    uint32_t len = sizeof buf;
    mirv_msg_userdata_s* w = mirv_msg_userdata_new(nullptr, buf, &len);
    const uint8_t payload[3] = {7, 8, 9};
    const mirv_msg_head_s h = reply(111, 3);
    mirv_msg_userdata_signal(mirv_msg_userdata_token(w), &h, payload, 3);
    EXPECT_EQ(mirv_msg_userdata_wait_and_free(w, 1000), 111u);
    EXPECT_EQ(len, 3u);
    EXPECT_EQ(buf[2], 9);
}

TEST_F(MirvCommon, ReplyBeforeTheWaitEndsItAtOnce) {
    mirv_msg_userdata_s* w = mirv_msg_userdata_new(nullptr, nullptr, nullptr);
    const mirv_msg_head_s h = reply(130);
    mirv_msg_userdata_signal(mirv_msg_userdata_token(w), &h, nullptr, 0);
    const auto start = Clock::now();
    EXPECT_EQ(mirv_msg_userdata_wait_and_free(w, 5000), 130u);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
}

TEST_F(MirvCommon, LateReplyIsDroppedAndToldApartFromTheRecordsNextRequest) {
    uint8_t buf[4] = {0};
    uint32_t len = sizeof buf;
    mirv_msg_userdata_s* first = mirv_msg_userdata_new(nullptr, buf, &len);
    const uint64_t late_token = mirv_msg_userdata_token(first);
    const auto start = Clock::now();
    EXPECT_EQ(mirv_msg_userdata_wait_and_free(first, 100), 114u);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(90));
    // The freed record comes back for the next request.
    uint8_t next_buf[4] = {0};
    uint32_t next_len = sizeof next_buf;
    mirv_msg_userdata_s* second = mirv_msg_userdata_new(nullptr, next_buf, &next_len);
    EXPECT_EQ(second, first);
    EXPECT_NE(mirv_msg_userdata_token(second), late_token);
    LogCapture::take();
    const uint8_t stale[1] = {0x77};
    const mirv_msg_head_s h = reply(100, 1);
    mirv_msg_userdata_signal(late_token, &h, stale, 1);
    EXPECT_TRUE(LogCapture::contains(LogCapture::take(), "found no userdata"));
    EXPECT_EQ(next_buf[0], 0) << "the late reply wrote nothing";
    const mirv_msg_head_s own = reply(100);
    mirv_msg_userdata_signal(mirv_msg_userdata_token(second), &own, nullptr, 0);
    EXPECT_EQ(mirv_msg_userdata_wait_and_free(second, 1000), 100u);
}

TEST_F(MirvCommon, ForgedTokensAreDroppedHarmlessly) {
    uint8_t buf[8] = {0};
    uint32_t len = sizeof buf;
    mirv_msg_userdata_s* w = mirv_msg_userdata_new(nullptr, buf, &len);
    std::mt19937_64 rng(7);
    std::vector<uint64_t> forged{0, 1, rng(), rng(), reinterpret_cast<uint64_t>(w),
                                 reinterpret_cast<uint64_t>(&buf), reinterpret_cast<uint64_t>(w) + 8,
                                 mirv_msg_userdata_token(w) + 1};
    const uint8_t junk[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    for (uint64_t t : forged) {
        const mirv_msg_head_s h = reply(100, 8);
        mirv_msg_userdata_signal(t, &h, junk, 8);
    }
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(mirv_msg_userdata_wait_and_free(w, 50), 114u) << "no forged reply counted";
}

TEST_F(MirvCommon, WaitOnAWaiterThatIsNotBusy) {
    mirv_msg_userdata_s* w = mirv_msg_userdata_new(nullptr, nullptr, nullptr);
    mirv_msg_userdata_free(w);
    LogCapture::take();
    EXPECT_EQ(mirv_msg_userdata_wait_and_free(w, 10), 111u);
    EXPECT_TRUE(LogCapture::contains(LogCapture::take(), "found no userdata"));
    mirv_msg_userdata_free(w);  // twice: a warning and nothing else
}

TEST_F(MirvCommon, EveryRequestOfManyThreadsGetsItsOwnReply) {
    // A replier stands in for the receive thread: it answers each token with
    // the bytes its requester put beside it, in a shuffled order.
    struct Pending {
        uint64_t token;
        uint32_t value;
    };
    std::mutex m;
    std::condition_variable cv;
    std::deque<Pending> queue;
    std::atomic<bool> stop{false};
    std::thread replier([&] {
        std::mt19937 rng(3);
        for (;;) {
            std::unique_lock<std::mutex> lock(m);
            cv.wait(lock, [&] { return !queue.empty() || stop.load(); });
            if (queue.empty()) return;
            std::swap(queue.front(), queue[rng() % queue.size()]);
            Pending p = queue.front();
            queue.pop_front();
            lock.unlock();
            const mirv_msg_head_s h = reply(100, 4);
            mirv_msg_userdata_signal(p.token, &h, reinterpret_cast<const uint8_t*>(&p.value), 4);
        }
    });
    std::atomic<int> good{0};
    std::vector<std::thread> requesters;
    for (int t = 0; t < 8; ++t)
        requesters.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                uint32_t got = 0;
                uint32_t len = sizeof got;
                mirv_msg_userdata_s* w = mirv_msg_userdata_new(nullptr, reinterpret_cast<uint8_t*>(&got), &len);
                const uint32_t mine = static_cast<uint32_t>(t * 1000 + i);
                {
                    std::lock_guard<std::mutex> lock(m);
                    queue.push_back({mirv_msg_userdata_token(w), mine});
                }
                cv.notify_one();
                if (mirv_msg_userdata_wait_and_free(w, 5000) == 100 && len == 4 && got == mine) ++good;
            }
        });
    for (auto& r : requesters) r.join();
    stop = true;
    cv.notify_all();
    replier.join();
    EXPECT_EQ(good.load(), 200);
    EXPECT_GE(mirv_msg_userdata_free_count(), 1u) << "records are kept for reuse";
}
