// Send buffer of the WebSocket transport: frames as chunks, partial sends,
// the traffic-jam test and its counters.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "log_capture.h"
#include "streams_service/ws/ws_buffer.h"
#include "system/platform_system.h"
#include "ws_frames.h"

using drevik_test::LogCapture;
using drevik_test::pattern;

namespace {

struct FakeClock {
    std::atomic<uint64_t> ms{100000};
    static uint64_t read(void* self) { return static_cast<FakeClock*>(self)->ms.load(); }
};

class WsBuffer : public ::testing::Test {
protected:
    void SetUp() override {
        buffer = ws_buffer_create();
        ASSERT_NE(buffer, nullptr);
        ws_buffer_set_clock(buffer, FakeClock::read, &clock);
    }
    void TearDown() override { ws_buffer_destroy(buffer); }

    int queue(uint8_t kind, const std::string& body, uint8_t channel = 0, uint8_t stream = 0) {
        return ws_buffer_indata(buffer, channel, stream, kind, body.data(), nullptr, nullptr, nullptr,
                                static_cast<uint32_t>(body.size()), 0, 0, 0, 2);
    }
    // Everything queued, chunk by chunk, sent whole.
    std::vector<std::string> drain() {
        std::vector<std::string> out;
        uint32_t len = 0;
        while (const char* p = ws_buffer_get_senddata(buffer, &len)) {
            out.emplace_back(p, len);
            ws_buffer_send_done(buffer, static_cast<int>(len));
        }
        return out;
    }

    FakeClock clock;
    ws_buffer_s* buffer = nullptr;
};

std::string head(const std::string& chunk, size_t n) { return chunk.substr(0, n); }

}  // namespace

TEST_F(WsBuffer, FramesCarryTheirHeaderAndTheJoinedBuffers) {
    struct Row {
        size_t len;
        std::string head;
    };
    const std::vector<Row> rows = {
        {125, std::string("\x82\x7d", 2)},
        {126, std::string("\x82\x7e\x00\x7e", 4)},
        {65535, std::string("\x82\x7e\xff\xff", 4)},
        {65536, std::string("\x82\x7f\x00\x00\x00\x00\x00\x01\x00\x00", 10)},
    };
    for (const auto& row : rows) {
        const std::string body = pattern(row.len);
        ASSERT_EQ(queue(1, body), 0) << row.len;
        const auto chunks = drain();
        ASSERT_EQ(chunks.size(), 1u) << row.len;
        EXPECT_EQ(head(chunks[0], row.head.size()), row.head) << row.len;
        EXPECT_EQ(chunks[0].substr(row.head.size()), body) << row.len;
    }

    // Four buffers in order; a null pointer or a non-positive length is left out.
    ASSERT_EQ(ws_buffer_indata(buffer, 0, 0, 6, "ab", nullptr, "cd", "ef", 2, 5, 0xFFFFFFFFu, 2, 1), 0);
    const auto chunks = drain();
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0], std::string("\x81\x04" "abef", 6));
}

TEST_F(WsBuffer, ChunkSentInPiecesLeavesOnlyAfterItsLastByte) {
    ASSERT_EQ(ws_buffer_indata_raw(buffer, "0123456789", 10), 0);
    ASSERT_EQ(queue(6, "next"), 0);
    uint32_t len = 0;
    const char* p = ws_buffer_get_senddata(buffer, &len);
    ASSERT_EQ(std::string(p, len), "0123456789");
    EXPECT_EQ(ws_buffer_send_done(buffer, 4), 0);
    p = ws_buffer_get_senddata(buffer, &len);
    EXPECT_EQ(std::string(p, len), "456789");
    EXPECT_EQ(ws_buffer_send_done(buffer, 5), 0);
    p = ws_buffer_get_senddata(buffer, &len);
    EXPECT_EQ(std::string(p, len), "9");
    EXPECT_EQ(ws_buffer_is_empty(buffer), 0);
    EXPECT_EQ(ws_buffer_send_done(buffer, 1), 0);
    p = ws_buffer_get_senddata(buffer, &len);
    EXPECT_EQ(std::string(p, len), std::string("\x82\x04next", 6));
    EXPECT_EQ(ws_buffer_send_done(buffer, 6), 0);
    EXPECT_EQ(ws_buffer_is_empty(buffer), 1);
    EXPECT_EQ(ws_buffer_get_senddata(buffer, &len), nullptr);
    EXPECT_EQ(ws_buffer_send_done(buffer, 1), -1);
    EXPECT_EQ(ws_buffer_send_done(buffer, -1), -1);
}

TEST_F(WsBuffer, OldChunkRefusesMediaAndStillTakesControlMessages) {
    ssystem_set_log_cb(LogCapture::serviceSink);
    LogCapture::take();
    ASSERT_EQ(queue(1, "key frame", 1, 0), 0);
    clock.ms += 3000;  // exactly the limit: not old yet
    EXPECT_EQ(ws_buffer_check_trafficjam(buffer, 10, 1), 1);
    EXPECT_EQ(queue(2, "p frame", 1, 0), 0);
    clock.ms += 1;
    EXPECT_EQ(ws_buffer_check_trafficjam(buffer, 10, 1), 0);
    EXPECT_TRUE(LogCapture::contains(LogCapture::take(), "ws_buffer_check_trafficjam old timestamp interval = 3001"));

    EXPECT_EQ(queue(2, "refused", 1, 0), -2);
    EXPECT_EQ(queue(4, "audio refused", 1, 0), -2);
    EXPECT_EQ(queue(6, "control queued", 1, 0), 0);

    uint32_t budget = 0, waiting = 0;
    uint8_t old = 9;
    ASSERT_EQ(ws_buffer_get_debuginfo(buffer, &budget, &waiting, &old), 0);
    EXPECT_EQ(budget, ssystem_get_realconnect_mem_size());
    EXPECT_EQ(old, 1);
    EXPECT_EQ(waiting, 0u);  // the first chunk is the old one

    av_channel_framecount_s entries[4];
    uint32_t count = 0;
    ASSERT_EQ(ws_buffer_get_framecounts(buffer, entries, 4, &count, 0), 0);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(entries[0].channel, 1);
    EXPECT_EQ(entries[0].inallvideoframecounts, 3u);
    EXPECT_EQ(entries[0].lostallvideoframecounts, 1u);

    const auto chunks = drain();
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[2].substr(2), "control queued");
    EXPECT_EQ(queue(2, "room again", 1, 0), 0);
    ssystem_set_log_cb(nullptr);
}

TEST_F(WsBuffer, DebugInfoCountsTheChunksBeforeTheFirstOldOne) {
    ASSERT_EQ(ws_buffer_indata_raw(buffer, "aaaa", 4), 0);
    clock.ms += 2000;
    ASSERT_EQ(ws_buffer_indata_raw(buffer, "bbbbbb", 6), 0);
    uint32_t budget = 0, waiting = 0;
    uint8_t old = 9;
    ASSERT_EQ(ws_buffer_get_debuginfo(buffer, &budget, &waiting, &old), 0);
    EXPECT_EQ(waiting, 10u);
    EXPECT_EQ(old, 0);
    clock.ms += 1500;  // the first is 3500 ms old, the second 1500
    ASSERT_EQ(ws_buffer_get_debuginfo(buffer, &budget, &waiting, &old), 0);
    EXPECT_EQ(waiting, 0u);
    EXPECT_EQ(old, 1);
    ws_buffer_send_done(buffer, 4);
    ASSERT_EQ(ws_buffer_get_debuginfo(buffer, &budget, &waiting, &old), 0);
    EXPECT_EQ(waiting, 6u);
    EXPECT_EQ(old, 0);
}

TEST_F(WsBuffer, BacklogReachingTheBudgetIsRefused) {
    ssystem_set_log_cb(LogCapture::serviceSink);
    LogCapture::take();
    const uint32_t budget = ssystem_get_realconnect_mem_size();
    const std::string big = pattern(budget / 2);
    ASSERT_EQ(queue(1, big), 0);  // budget/2 + 10 bytes waiting
    const uint32_t waiting = budget / 2 + 10;
    EXPECT_EQ(ws_buffer_check_trafficjam(buffer, budget - waiting - 1, 0), 1);
    EXPECT_EQ(ws_buffer_check_trafficjam(buffer, budget - waiting, 1), -2);
    EXPECT_TRUE(LogCapture::contains(LogCapture::take(), "ws_buffer_check_trafficjam over buffer"));
    EXPECT_EQ(queue(1, big), -2);
    EXPECT_EQ(queue(6, big), 0);  // control messages are never tested
    ssystem_set_log_cb(nullptr);
}

TEST_F(WsBuffer, BadArguments) {
    EXPECT_EQ(ws_buffer_indata(nullptr, 0, 0, 1, "a", nullptr, nullptr, nullptr, 1, 0, 0, 0, 2), -1);
    EXPECT_EQ(ws_buffer_indata_raw(nullptr, "a", 1), -1);
    EXPECT_EQ(ws_buffer_indata_raw(buffer, "a", 0), -1);
    EXPECT_EQ(ws_buffer_indata_raw(buffer, nullptr, 5), -1);
    EXPECT_EQ(ws_buffer_check_trafficjam(nullptr, 1, 0), -1);
    EXPECT_EQ(ws_buffer_get_debuginfo(nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(ws_buffer_get_framecounts(nullptr, nullptr, 0, nullptr, 0), -1);
    EXPECT_EQ(ws_buffer_get_senddata(nullptr, nullptr), nullptr);
    EXPECT_EQ(ws_buffer_send_done(nullptr, 1), -1);
    EXPECT_EQ(ws_buffer_is_empty(nullptr), 1);
    EXPECT_EQ(ws_buffer_is_empty(buffer), 1);
    // An empty frame still has its header.
    EXPECT_EQ(ws_buffer_indata(buffer, 0, 0, 6, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 2), 0);
    EXPECT_EQ(drain(), (std::vector<std::string>{std::string("\x82\x00", 2)}));
}

// Senders and one writer that sends in odd pieces: every frame arrives
// whole and in each sender's order.
TEST(WsBufferThreads, SendersAndAWriterMeetOnlyThroughTheBuffer) {
    ws_buffer_s* buffer = ws_buffer_create();
    ASSERT_NE(buffer, nullptr);
    const int senders = 4;
    const int frames = 500;
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int s = 0; s < senders; ++s)
        threads.emplace_back([&, s] {
            for (int i = 0; i < frames; ++i) {
                const std::string body = std::to_string(s) + ":" + std::to_string(i);
                EXPECT_EQ(ws_buffer_indata(buffer, 0, 0, 6, body.data(), nullptr, nullptr, nullptr,
                                           static_cast<uint32_t>(body.size()), 0, 0, 0, 2),
                          0);
            }
            done++;
        });
    std::string stream;
    for (int piece = 1; done < senders || !ws_buffer_is_empty(buffer); piece = piece % 7 + 1) {
        uint32_t len = 0;
        const char* p = ws_buffer_get_senddata(buffer, &len);
        if (!p) {
            std::this_thread::yield();
            continue;
        }
        const uint32_t n = len < static_cast<uint32_t>(piece) ? len : static_cast<uint32_t>(piece);
        stream.append(p, n);
        ws_buffer_send_done(buffer, static_cast<int>(n));
    }
    for (auto& t : threads) t.join();
    ws_buffer_destroy(buffer);

    std::map<int, int> next;
    size_t at = 0;
    int total = 0;
    while (at + 2 <= stream.size()) {
        ASSERT_EQ(static_cast<uint8_t>(stream[at]), 0x82);
        const size_t n = static_cast<uint8_t>(stream[at + 1]);
        const std::string body = stream.substr(at + 2, n);
        const int s = std::stoi(body.substr(0, body.find(':')));
        EXPECT_EQ(std::stoi(body.substr(body.find(':') + 1)), next[s]++);
        at += 2 + n;
        ++total;
    }
    EXPECT_EQ(at, stream.size());
    EXPECT_EQ(total, senders * frames);
}
