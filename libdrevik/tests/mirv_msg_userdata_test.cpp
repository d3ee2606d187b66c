// Request waiters: delivery into the caller's destinations, time-outs, late,
// duplicate and forged replies, and release without waiting.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "log_capture.h"
#include "mirv_common.h"
#include "msg_reply_support.h"
#include "testsupport/wait.h"
#include "testsupport/thread_state.h"
#include "utl_log.h"

using drevik_test::LogCapture;
using drevik_test::replyHead;
using drevik_test::sameHead;
using Clock = std::chrono::steady_clock;

namespace {

std::string pointerText(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

std::string tokenText(uint64_t token) { return pointerText(reinterpret_cast<const void*>(static_cast<uintptr_t>(token))); }

const uint8_t kPayload[] = "0123456789abcdefghij";  // 20 bytes and a NUL

class Waiters : public ::testing::Test {
protected:
    void SetUp() override {
        LogCapture::take();
        utl_log_set_callback(LogCapture::utilitySink);
    }
    void TearDown() override {
        utl_log_set_callback(nullptr);
        uint32_t busy = 99;
        mirv_msg_userdata_get_counts(nullptr, &busy);
        EXPECT_EQ(busy, 0u) << "a test left a waiter busy";
    }

    // Exactly one warning line, ending in `tail`.
    static void expectOneWarning(const std::string& tail) {
        auto lines = LogCapture::take();
        ASSERT_EQ(lines.size(), 1u) << tail;
        EXPECT_EQ(lines[0].level, UTL_LOG_WARN);
        EXPECT_EQ(lines[0].text.rfind("[MIRV_COM] ", 0), 0u) << lines[0].text;
        const std::string end = tail + "\n";
        const std::string& text = lines[0].text;
        ASSERT_GE(text.size(), end.size());
        EXPECT_EQ(text.substr(text.size() - end.size()), end);
    }
};

}  // namespace

TEST_F(Waiters, ReplyIsCopiedUpToTheBufferCapacity) {
    struct Row {
        uint32_t capacity;
        uint32_t payload_len;
        uint32_t copied;
    };
    const Row rows[] = {{8, 20, 8}, {20, 20, 20}, {32, 20, 20}, {0, 20, 0}, {1, 1, 1}};
    for (const Row& row : rows) {
        std::vector<uint8_t> buf(row.capacity + 1, 0xCC);  // one guard byte past the capacity
        uint32_t len = row.capacity;
        mirv_msg_head_s got{};
        mirv_msg_userdata_s* w = mirv_msg_userdata_new(&got, buf.data(), &len);
        ASSERT_NE(w, nullptr);
        const mirv_msg_head_s reply = replyHead(mirv_msg_userdata_token(w), 100, row.payload_len);
        EXPECT_EQ(mirv_msg_userdata_signal(reply.token, &reply, kPayload, row.payload_len), 0);
        EXPECT_EQ(mirv_msg_userdata_wait_and_free(w, 5000), 100);
        EXPECT_EQ(len, row.copied) << "capacity " << row.capacity;
        EXPECT_EQ(std::memcmp(buf.data(), kPayload, row.copied), 0);
        for (uint32_t i = row.copied; i < row.capacity; ++i) EXPECT_EQ(buf[i], 0) << "byte " << i;
        EXPECT_EQ(buf[row.capacity], 0xCC) << "written past the capacity";
        EXPECT_TRUE(sameHead(got, reply));
    }
    EXPECT_TRUE(LogCapture::take().empty());
}

TEST_F(Waiters, ReplyWithoutPayloadReportsZeroAndLeavesBufferZeroed) {
    const uint8_t* payloads[] = {nullptr, kPayload};  // none, or a pointer with length 0
    for (const uint8_t* payload : payloads) {
        uint8_t buf[16];
        std::memset(buf, 0xCC, sizeof buf);
        uint32_t len = sizeof buf;
        mirv_msg_userdata_s* w = mirv_msg_userdata_new(nullptr, buf, &len);
        ASSERT_NE(w, nullptr);
        for (uint8_t b : buf) EXPECT_EQ(b, 0) << "buffer not cleared when the waiter was taken";
        const mirv_msg_head_s reply = replyHead(mirv_msg_userdata_token(w), 100, 0);
        EXPECT_EQ(mirv_msg_userdata_signal(reply.token, &reply, payload, 0), 0);
        EXPECT_EQ(mirv_msg_userdata_wait_and_free(w, 5000), 100);
        EXPECT_EQ(len, 0u);
        for (uint8_t b : buf) EXPECT_EQ(b, 0);
    }
}

TEST_F(Waiters, DeviceResultIsTheRequestResultAndPayloadStillArrives) {
    for (uint32_t result : {100u, 111u, 105u, 253u}) {
        char buf[32];
        uint32_t len = sizeof buf;
        mirv_msg_userdata_s* w = mirv_msg_userdata_new(nullptr, reinterpret_cast<uint8_t*>(buf), &len);
        ASSERT_NE(w, nullptr);
        const char text[] = "{\"code\":1}";
        const mirv_msg_head_s reply = replyHead(mirv_msg_userdata_token(w), result, sizeof text);
        mirv_msg_userdata_signal(reply.token, &reply, reinterpret_cast<const uint8_t*>(text), sizeof text);
        EXPECT_EQ(mirv_msg_userdata_wait_and_free(w, 5000), static_cast<int>(result));
        EXPECT_EQ(len, sizeof text);
        EXPECT_STREQ(buf, text);
    }
}

TEST_F(Waiters, DestinationsAreOptional) {
    // Both a buffer and its length are needed for a payload copy; either alone is left alone.
    struct Row {
        const char* name;
        bool give_buf;
        bool give_len;
    };
    const Row rows[] = {{"neither", false, false}, {"buffer only", true, false}, {"length only", false, true}};
    for (const Row& row : rows) {
        uint8_t buf[8];
        std::memset(buf, 0xCC, sizeof buf);
        uint32_t len = 77;
        mirv_msg_userdata_s* w = mirv_msg_userdata_new(nullptr, row.give_buf ? buf : nullptr, row.give_len ? &len : nullptr);
        ASSERT_NE(w, nullptr) << row.name;
        const mirv_msg_head_s reply = replyHead(mirv_msg_userdata_token(w), 120, 20);
        EXPECT_EQ(mirv_msg_userdata_signal(reply.token, &reply, kPayload, 20), 0) << row.name;
        EXPECT_EQ(mirv_msg_userdata_wait_and_free(w, 5000), 120) << row.name;
        EXPECT_EQ(len, 77u) << row.name;
        for (uint8_t b : buf) EXPECT_EQ(b, 0xCC) << row.name;
    }
}

TEST_F(Waiters, NoReplyTimesOutAndALateReplyIsDropped) {
    uint8_t buf[8];
    uint32_t len = sizeof buf;
    mirv_msg_head_s got{};
    mirv_msg_userdata_s* w = mirv_msg_userdata_new(&got, buf, &len);
    ASSERT_NE(w, nullptr);
    const uint64_t token = mirv_msg_userdata_token(w);
    const auto start = Clock::now();
    EXPECT_EQ(mirv_msg_userdata_wait_and_free(w, 50), 114);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(45));
    EXPECT_TRUE(LogCapture::take().empty());

    // The caller owns its buffers again; a late reply must not touch them.
    std::memset(buf, 0xAB, sizeof buf);
    len = 1234;
    const mirv_msg_head_s reply = replyHead(token, 100, 20);
    EXPECT_EQ(mirv_msg_userdata_signal(token, &reply, kPayload, 20), -1);
    expectOneWarning("found no userdata " + tokenText(token));
    for (uint8_t b : buf) EXPECT_EQ(b, 0xAB);
    EXPECT_EQ(len, 1234u);
    EXPECT_EQ(got.magic, 0u);
}

TEST_F(Waiters, ReusedRecordGetsANewTokenSoTheOldReplyMisses) {
    mirv_msg_userdata_s* first = mirv_msg_userdata_new(nullptr, nullptr, nullptr);
    ASSERT_NE(first, nullptr);
    const uint64_t old_token = mirv_msg_userdata_token(first);
    EXPECT_EQ(mirv_msg_userdata_wait_and_free(first, 0), 114);

    uint8_t buf[8];
    uint32_t len = sizeof buf;
    mirv_msg_userdata_s* second = mirv_msg_userdata_new(nullptr, buf, &len);
    ASSERT_EQ(second, first) << "the record just freed is handed out next";
    const uint64_t new_token = mirv_msg_userdata_token(second);
    EXPECT_NE(new_token, old_token);
    EXPECT_NE(new_token, 0u);

    const mirv_msg_head_s late = replyHead(old_token, 105, 20);
    EXPECT_EQ(mirv_msg_userdata_signal(old_token, &late, kPayload, 20), -1);
    expectOneWarning("found no userdata " + tokenText(old_token));
    EXPECT_EQ(len, sizeof buf);

    const mirv_msg_head_s reply = replyHead(new_token, 100, 3);
    EXPECT_EQ(mirv_msg_userdata_signal(new_token, &reply, reinterpret_cast<const uint8_t*>("xyz"), 3), 0);
    EXPECT_EQ(mirv_msg_userdata_wait_and_free(second, 5000), 100);
    EXPECT_EQ(len, 3u);
    EXPECT_EQ(std::memcmp(buf, "xyz", 3), 0);
}

TEST_F(Waiters, ReplyBeforeTheWaitCompletesItAtOnce) {
    mirv_msg_userdata_s* w = mirv_msg_userdata_new(nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    const mirv_msg_head_s reply = replyHead(mirv_msg_userdata_token(w), 133, 0);
    EXPECT_EQ(mirv_msg_userdata_signal(reply.token, &reply, nullptr, 0), 0);
    const auto start = Clock::now();
    EXPECT_EQ(mirv_msg_userdata_wait_and_free(w, 30000), 133);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
}

TEST_F(Waiters, ReplyFromAnotherThreadWakesTheRequester) {
    uint8_t buf[4];
    uint32_t len = sizeof buf;
    mirv_msg_userdata_s* w = mirv_msg_userdata_new(nullptr, buf, &len);
    ASSERT_NE(w, nullptr);
    const uint64_t token = mirv_msg_userdata_token(w);
    const pid_t requester = ostrel::testsupport::systemThreadId();
    std::thread transport([token, requester] {
        // The reply comes once the requester sleeps in its wait.
        ostrel::testsupport::waitUntil([&] { return ostrel::testsupport::isAsleep(requester); });
        const mirv_msg_head_s reply = replyHead(token, 100, 4);
        mirv_msg_userdata_signal(token, &reply, reinterpret_cast<const uint8_t*>("pong"), 4);
    });
    const auto start = Clock::now();
    EXPECT_EQ(mirv_msg_userdata_wait_and_free(w, 30000), 100);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    transport.join();
    EXPECT_EQ(len, 4u);
    EXPECT_EQ(std::memcmp(buf, "pong", 4), 0);
}

TEST_F(Waiters, DuplicateReplyKeepsTheFirst) {
    uint8_t buf[8];
    uint32_t len = sizeof buf;
    mirv_msg_userdata_s* w = mirv_msg_userdata_new(nullptr, buf, &len);
    ASSERT_NE(w, nullptr);
    const uint64_t token = mirv_msg_userdata_token(w);
    const mirv_msg_head_s first = replyHead(token, 100, 5);
    const mirv_msg_head_s again = replyHead(token, 111, 3);
    EXPECT_EQ(mirv_msg_userdata_signal(token, &first, reinterpret_cast<const uint8_t*>("first"), 5), 0);
    EXPECT_EQ(mirv_msg_userdata_signal(token, &again, reinterpret_cast<const uint8_t*>("two"), 3), -1);
    expectOneWarning("found no userdata " + tokenText(token));
    EXPECT_EQ(mirv_msg_userdata_wait_and_free(w, 5000), 100);
    EXPECT_EQ(len, 5u);
    EXPECT_EQ(std::memcmp(buf, "first", 5), 0);
}

TEST_F(Waiters, ForgedTokensAreDroppedWithoutTouchingAnything) {
    uint8_t buf[8];
    uint32_t len = sizeof buf;
    mirv_msg_head_s got{};
    mirv_msg_userdata_s* w = mirv_msg_userdata_new(&got, buf, &len);
    ASSERT_NE(w, nullptr);
    const uint64_t token = mirv_msg_userdata_token(w);

    // Heap-like values: the waiter's own address (what an address-based token
    // would be), freed and live heap blocks, the stack; then plain randoms.
    auto live = std::make_unique<uint8_t[]>(256);
    uint8_t* block = new uint8_t[64];
    const uint64_t freed = reinterpret_cast<uintptr_t>(block);
    delete[] block;
    std::vector<uint64_t> forged = {
        0,
        token - 1,
        token + 1,
        ~token,
        reinterpret_cast<uintptr_t>(w),
        reinterpret_cast<uintptr_t>(live.get()),
        freed,
        reinterpret_cast<uintptr_t>(&len),
        0xFFFFFFFFFFFFFFFFull,
        0x0000000000000010ull,
    };
    std::mt19937_64 rng(20240611);
    for (int i = 0; i < 64; ++i) forged.push_back(rng());
    for (uint64_t value : forged) {
        if (value == token) continue;
        const mirv_msg_head_s reply = replyHead(value, 100, 20);
        EXPECT_EQ(mirv_msg_userdata_signal(value, &reply, kPayload, 20), -1);
        expectOneWarning("found no userdata " + tokenText(value));
    }
    EXPECT_EQ(got.magic, 0u);
    EXPECT_EQ(len, sizeof buf);
    EXPECT_EQ(mirv_msg_userdata_wait_and_free(w, 0), 114);
    for (uint8_t b : buf) EXPECT_EQ(b, 0);
}

TEST_F(Waiters, WaitOnAWaiterThatIsNotBusyGives111) {
    mirv_msg_userdata_s* w = mirv_msg_userdata_new(nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    const uint64_t token = mirv_msg_userdata_token(w);
    mirv_msg_userdata_free(w);
    EXPECT_TRUE(LogCapture::take().empty());

    EXPECT_EQ(mirv_msg_userdata_wait_and_free(w, 5000), 111);
    expectOneWarning("found no userdata " + pointerText(w));
    EXPECT_EQ(mirv_msg_userdata_wait_and_free(nullptr, 5000), 111);
    expectOneWarning("found no userdata (nil)");

    // A released waiter takes no reply either.
    const mirv_msg_head_s reply = replyHead(token, 100, 0);
    EXPECT_EQ(mirv_msg_userdata_signal(token, &reply, nullptr, 0), -1);
    expectOneWarning("found no userdata " + tokenText(token));
}

TEST_F(Waiters, ReleasingTwiceIsCaughtByTheListGuard) {
    mirv_msg_userdata_s* w = mirv_msg_userdata_new(nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    uint32_t free_before = 0, busy = 0;
    mirv_msg_userdata_get_counts(&free_before, &busy);
    EXPECT_GE(busy, 1u);
    mirv_msg_userdata_free(w);
    uint32_t free_after = 0;
    mirv_msg_userdata_get_counts(&free_after, &busy);
    EXPECT_EQ(free_after, free_before + 1);
    EXPECT_EQ(busy, 0u);

    mirv_msg_userdata_free(w);
    auto lines = LogCapture::take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].text.find("node " + pointerText(w) + " (1) was not in list "), std::string::npos)
        << lines[0].text;
    EXPECT_EQ(lines[0].text.substr(lines[0].text.size() - 5), " (2)\n") << lines[0].text;
    mirv_msg_userdata_get_counts(&free_after, &busy);
    EXPECT_EQ(free_after, free_before + 1) << "the record entered the free list twice";
    mirv_msg_userdata_free(nullptr);
}

TEST_F(Waiters, NullReplyHeaderIsRefused) {
    mirv_msg_userdata_s* w = mirv_msg_userdata_new(nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(mirv_msg_userdata_signal(mirv_msg_userdata_token(w), nullptr, kPayload, 20), -1);
    EXPECT_EQ(mirv_msg_userdata_wait_and_free(w, 0), 114);
    EXPECT_EQ(mirv_msg_userdata_token(nullptr), 0u);
}

// A reply counts only on the session its request went out on; the token
// alone never completes another session's waiter.
TEST_F(Waiters, ReplyFromAnotherSessionIsDroppedAndTheOwnOneCounts) {
    uint8_t buf[8];
    uint32_t len = sizeof buf;
    mirv_msg_userdata_s* w = mirv_msg_userdata_new_session(0x1111, nullptr, buf, &len);
    ASSERT_NE(w, nullptr);
    const uint64_t token = mirv_msg_userdata_token(w);
    const mirv_msg_head_s forged = replyHead(token, 100, 20);
    EXPECT_EQ(mirv_msg_userdata_signal_session(0x2222, token, &forged, kPayload, 20), -1);
    expectOneWarning("userdata " + tokenText(token) + " is not of session " + tokenText(0x2222));
    // The session-less face is session 0, another session as well.
    EXPECT_EQ(mirv_msg_userdata_signal(token, &forged, kPayload, 20), -1);
    expectOneWarning("userdata " + tokenText(token) + " is not of session " + pointerText(nullptr));
    for (uint8_t b : buf) EXPECT_EQ(b, 0);  // still as the waiter left it
    EXPECT_EQ(len, sizeof buf);

    mirv_msg_head_s own = replyHead(token, 120, 3);
    EXPECT_EQ(mirv_msg_userdata_signal_session(0x1111, token, &own, reinterpret_cast<const uint8_t*>("abc"), 3), 0);
    EXPECT_EQ(mirv_msg_userdata_wait_and_free(w, 1000), 120);
    EXPECT_EQ(len, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "abc");
}
