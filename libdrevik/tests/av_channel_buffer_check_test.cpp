// Channel buffer check: records, refusals and their log lines, period
// readings; and the four packing operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_capture.h"
#include "streams_service/com/av_channel_buffer_check.h"
#include "streams_service/com/av_pack16.h"
#include "system/platform_system.h"

using drevik_test::LogCapture;

namespace {

// A traffic-jam test that answers what the test sets.
struct Transport {
    int answer = 1;
    std::vector<uint8_t> log_flags;
    std::vector<uint32_t> lengths;
    static int test(void* owner, uint32_t len, uint8_t log) {
        auto* t = static_cast<Transport*>(owner);
        t->log_flags.push_back(log);
        t->lengths.push_back(len);
        return t->answer;
    }
};

class ChannelCheck : public ::testing::Test {
protected:
    void SetUp() override {
        ssystem_set_log_cb(LogCapture::serviceSink);
        LogCapture::take();
        check_ = av_channel_buffer_check_create(&transport_, Transport::test);
        ASSERT_NE(check_, nullptr);
    }
    void TearDown() override {
        EXPECT_EQ(av_channel_buffer_check_destroy(check_), 0);
        ssystem_set_log_cb(nullptr);
    }
    std::vector<av_channel_framecount_s> read(uint8_t period, int capacity = 8) {
        std::vector<av_channel_framecount_s> e(static_cast<size_t>(capacity));
        uint32_t n = 99;
        EXPECT_EQ(av_channel_buffer_check_get(check_, e.data(), capacity, &n, period), 0);
        e.resize(n);
        return e;
    }
    size_t refusal_lines() {
        size_t n = 0;
        for (const auto& l : LogCapture::take()) n += l.text.find("ptrafficjam_check ret = ") != std::string::npos;
        return n;
    }
    Transport transport_;
    av_channel_buffer_check_s* check_ = nullptr;
};

TEST_F(ChannelCheck, CreationNeedsOwnerAndTest) {
    EXPECT_EQ(av_channel_buffer_check_create(nullptr, Transport::test), nullptr);
    EXPECT_EQ(av_channel_buffer_check_create(&transport_, nullptr), nullptr);
    EXPECT_EQ(av_channel_buffer_check_in(nullptr, 0, 0, 1, 10), -1);
    EXPECT_EQ(av_channel_buffer_check_get(nullptr, nullptr, 0, nullptr, 1), -1);
}

TEST_F(ChannelCheck, FirstFrameMakesItsRecordEvenWhenRefused) {
    transport_.answer = 0;
    EXPECT_EQ(av_channel_buffer_check_in(check_, 3, 1, 1, 500), -5);
    auto e = read(0);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].channel, 3);
    EXPECT_EQ(e[0].streamtype, 1);
    EXPECT_EQ(e[0].inallvideoframecounts, 1u);
    EXPECT_EQ(e[0].lostallvideoframecounts, 1u);
    EXPECT_EQ(transport_.lengths, std::vector<uint32_t>{500});
}

TEST_F(ChannelCheck, LongCongestionLogsOnlyThreeRefusals) {
    transport_.answer = -2;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(av_channel_buffer_check_in(check_, 0, 0, 2, 10), -5);
    EXPECT_EQ(refusal_lines(), 3u);
    EXPECT_EQ(transport_.log_flags, (std::vector<uint8_t>{1, 1, 1, 0}));
    transport_.answer = 1;
    EXPECT_EQ(av_channel_buffer_check_in(check_, 0, 0, 2, 10), 1);
    EXPECT_EQ(check_->jam, 0);
    EXPECT_EQ(check_->refusals, 0u);
    transport_.answer = 0;
    for (int i = 0; i < 4; ++i) av_channel_buffer_check_in(check_, 0, 0, 2, 10);
    EXPECT_EQ(refusal_lines(), 3u) << "a frame taken in between starts the count again";
}

TEST_F(ChannelCheck, ControlAndAudioUnderCongestion) {
    transport_.answer = 0;
    EXPECT_EQ(av_channel_buffer_check_in(check_, 0, 0, 6, 10), 1) << "a control message is always taken";
    EXPECT_TRUE(transport_.lengths.empty()) << "and never tested";
    EXPECT_EQ(check_->jam, 0);
    EXPECT_EQ(av_channel_buffer_check_in(check_, 0, 0, 4, 10), -5) << "audio is tested";
    auto e = read(0);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].inallvideoframecounts, 0u);
    EXPECT_EQ(e[0].lostallvideoframecounts, 0u);
    EXPECT_EQ(av_channel_buffer_check_lost(check_, 0, 0, 4), 0);
    EXPECT_EQ(read(0)[0].lostallvideoframecounts, 0u);
    transport_.answer = 1;
    EXPECT_EQ(av_channel_buffer_check_in(check_, 0, 0, 3, 10), 1);
    EXPECT_EQ(av_channel_buffer_check_lost(check_, 0, 0, 3), 0);
    e = read(0);
    EXPECT_EQ(e[0].inallvideoframecounts, 1u);
    EXPECT_EQ(e[0].lostallvideoframecounts, 1u);
}

TEST_F(ChannelCheck, PeriodReadingsLagByOnePeriod) {
    for (int i = 0; i < 5; ++i) av_channel_buffer_check_in(check_, 1, 0, 1, 10);
    auto first = read(1);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].invideoframecounts, 0u);
    EXPECT_EQ(first[0].inallvideoframecounts, 5u);
    transport_.answer = 0;
    for (int i = 0; i < 2; ++i) av_channel_buffer_check_in(check_, 1, 0, 1, 10);
    auto second = read(1);
    EXPECT_EQ(second[0].invideoframecounts, 5u);
    EXPECT_EQ(second[0].lostvideoframecounts, 0u);
    auto third = read(1);
    EXPECT_EQ(third[0].invideoframecounts, 2u);
    EXPECT_EQ(third[0].lostvideoframecounts, 2u);
    EXPECT_EQ(third[0].inallvideoframecounts, 7u);
    EXPECT_EQ(third[0].lostallvideoframecounts, 2u);
}

TEST_F(ChannelCheck, ReadingsInListOrderUpToCapacity) {
    for (uint8_t ch : {4, 2, 9}) av_channel_buffer_check_in(check_, ch, 0, 1, 10);
    av_channel_buffer_check_in(check_, 2, 1, 1, 10);
    auto all = read(0);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].channel, 4);
    EXPECT_EQ(all[1].channel, 2);
    EXPECT_EQ(all[2].channel, 9);
    EXPECT_EQ(all[3].streamtype, 1);
    // Capacity 2 with the period flag: the first record's period closes, the
    // one that took the last place keeps it open.
    auto two = read(1, 2);
    ASSERT_EQ(two.size(), 2u);
    auto after = read(0);
    EXPECT_EQ(after[0].invideoframecounts, 1u);
    EXPECT_EQ(after[1].invideoframecounts, 0u);
    uint32_t n = 7;
    EXPECT_EQ(av_channel_buffer_check_get(check_, nullptr, 0, &n, 1), 0);
    EXPECT_EQ(n, 0u);
    after = read(0);
    EXPECT_EQ(after[1].invideoframecounts, 1u) << "without entries every period closes";
}

TEST(Pack16, LengthDataPadding) {
    struct Row {
        uint32_t len;
        uint32_t pad;
    };
    for (const Row& row : {Row{14, 16}, Row{13, 1}, Row{0, 14}, Row{30, 16}}) {
        std::vector<uint8_t> buf(64, 0xEE), data(row.len, 0xAB);
        uint32_t off = 0;
        EXPECT_EQ(pack_lendata_pad16(buf.data(), &off, data.data(), row.len), row.pad) << row.len;
        EXPECT_EQ(off, 2 + row.len + row.pad);
        EXPECT_EQ(buf[0], 0);
        EXPECT_EQ(buf[1], row.len);
        for (uint32_t i = 0; i < row.pad; ++i) EXPECT_EQ(buf[2 + row.len + i], 0);
        EXPECT_EQ(buf[off], 0xEE) << "nothing written past the padding";
    }
    std::vector<uint8_t> buf(64, 0xEE), data(20, 1);
    uint32_t off = 3;
    pack_payload_pad16(buf.data(), &off, data.data(), 13);
    EXPECT_EQ(off, 16u);
    pack_payload_pad16(buf.data(), &off, data.data(), 16);
    EXPECT_EQ(off, 32u) << "aligned: no zeros";
    EXPECT_EQ(buf[32], 0xEE);
}

TEST(Pack16, HeadBytes) {
    uint8_t head[16];
    const uint8_t data[] = {1, 2, 3};
    pack_head16(head, data, 3, 3);
    EXPECT_EQ(head[0], 2);
    EXPECT_EQ(head[1], 1);
    EXPECT_EQ(head[3], 3);
    EXPECT_EQ(head[15], 0);
    pack_head16_ex(head, 1, 0x1234, 8, 16, data, 3);
    EXPECT_EQ(head[0], 0x7F);
    EXPECT_EQ(head[2], 2);
    EXPECT_EQ(head[14], 0x12);
    EXPECT_EQ(head[15], 0x34);
    pack_head16_ex(head, 0, 1, 1, 2, nullptr, 0);
    EXPECT_EQ(head[0], 0x00);
    const uint8_t long_data[20] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    uint8_t guarded[17];
    guarded[16] = 0x5A;
    pack_head16(guarded, long_data, 20, 1);
    EXPECT_EQ(guarded[15], 9);
    EXPECT_EQ(guarded[16], 0x5A) << "long data stops at the head's end";
}

}  // namespace
