// The KCP stream: framing on the wire, delivery of frames across KCP
// messages, the traffic-jam test and a stream pair over the lossy link.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kcp_stream_support.h"
#include "log_capture.h"
#include "system/platform_system.h"

using drevik_test::LogCapture;
using drevik_test::StreamEndpoint;
using ostrel::kcp::sim::Duplex;
using ostrel::kcp::sim::LinkConfig;

namespace {

std::vector<ostrel::kcp::SegmentHeader> pushes_of(const std::vector<std::vector<char>>& dgrams) {
    std::vector<ostrel::kcp::SegmentHeader> out;
    for (const auto& d : dgrams) {
        size_t at = 0;
        while (d.size() - at >= 24) {
            ostrel::kcp::SegmentHeader h;
            ostrel::kcp::decode_header(reinterpret_cast<const unsigned char*>(d.data()) + at, h);
            at += 24 + h.len;
            if (h.cmd == 81) out.push_back(h);
        }
    }
    return out;
}

struct Wire {
    std::vector<std::vector<char>> dgrams;
    static int take(void* ctx, const char* data, uint32_t len) {
        static_cast<Wire*>(ctx)->dgrams.emplace_back(data, data + len);
        return 0;
    }
};

uint64_t fixed_clock(void* ctx) { return *static_cast<uint64_t*>(ctx); }

class Stream : public ::testing::Test {
protected:
    void SetUp() override {
        ssystem_set_log_cb(LogCapture::serviceSink);
        LogCapture::take();
        s_ = streams_kcp_create(0);
        ASSERT_NE(s_, nullptr);
        streams_kcp_set_output(s_, Wire::take, &wire_);
        streams_kcp_set_clock(s_, fixed_clock, &now_);
    }
    void TearDown() override {
        streams_kcp_destroy(s_);
        ssystem_set_log_cb(nullptr);
    }
    int send(uint8_t kind, const std::string& body) {
        return kcp_sendkcpdata(s_, 1, 0, kind, body.data(), nullptr, nullptr, nullptr,
                               static_cast<uint32_t>(body.size()), 0, 0, 0);
    }
    uint32_t waiting() {
        uint32_t budget = 0, w = 0;
        uint8_t old = 0;
        EXPECT_EQ(streams_kcp_get_sendinfo(s_, &budget, &w, &old), 0);
        return w;
    }
    static size_t count(const std::vector<drevik_test::LogLine>& lines, const std::string& part) {
        size_t n = 0;
        for (const auto& l : lines) n += l.text.find(part) != std::string::npos;
        return n;
    }
    streams_kcp_s* s_ = nullptr;
    Wire wire_;
    uint64_t now_ = 1000;
};

TEST_F(Stream, SettingsAtCreation) {
    gkcp_cb* k = s_->kcp;
    EXPECT_EQ(k->conv, 0u);
    EXPECT_EQ(k->snd_wnd, 1024u);
    EXPECT_EQ(k->rcv_wnd, 1024u);
    EXPECT_EQ(k->nodelay, 1u);
    EXPECT_EQ(k->interval, 20u);
    EXPECT_EQ(k->fastresend, 2);
    EXPECT_EQ(k->nocwnd, 1);
    EXPECT_EQ(k->rx_minrto, 80);
    EXPECT_EQ(s_->extractor->max_body, ssystem_get_realconnect_mem_size());
    streams_kcp_s* other = streams_kcp_create(0xBEEF);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->kcp->conv, 0xBEEFu);
    streams_kcp_destroy(other);
    EXPECT_EQ(streams_kcp_input(nullptr, "x", 1), -1);
    EXPECT_EQ(kcp_sendkcpdata(nullptr, 0, 0, 6, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0), -1);
    EXPECT_EQ(streams_kcp_get_frame(nullptr, nullptr), nullptr);
    EXPECT_EQ(streams_kcp_pop_frame(nullptr), -1);
    EXPECT_EQ(streams_kcp_check_trafficjam(nullptr, 1, 0), -1);
}

TEST_F(Stream, EmptyBodyGoesOutAsTheFourteenHeaderBytesAtOnce) {
    EXPECT_EQ(send(6, ""), 1);
    auto pushes = pushes_of(wire_.dgrams);
    ASSERT_EQ(pushes.size(), 1u) << "the first send also starts the clock and flushes";
    EXPECT_EQ(pushes[0].len, 14u);
    ASSERT_EQ(wire_.dgrams.size(), 1u);
    EXPECT_EQ(std::string(wire_.dgrams[0].data() + 24, 14), std::string(STREAMS_KCP_MARKER) + std::string(4, '\0'));
    EXPECT_EQ(s_->updated, 1u);
}

TEST_F(Stream, BuffersAreGatheredBehindTheHeader) {
    EXPECT_EQ(kcp_sendkcpdata(s_, 2, 1, 6, "ab", nullptr, "cde", "f", 2, 99, 3, 0xFFFFFFFF), 1);
    ASSERT_EQ(wire_.dgrams.size(), 1u);
    // The entry without a pointer and the negative length count for nothing.
    EXPECT_EQ(std::string(wire_.dgrams[0].data() + 24, 19),
              std::string(STREAMS_KCP_MARKER) + std::string("\x05\0\0\0", 4) + "abcde");
}

TEST_F(Stream, LargeBodyIsThreeKcpMessagesAndOneFrame) {
    std::string body(100000, '\0');
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 13);
    ASSERT_EQ(send(6, body), 1);
    auto pushes = pushes_of(wire_.dgrams);
    size_t messages = 0;
    for (const auto& h : pushes) messages += h.frg == 0;
    EXPECT_EQ(messages, 3u);

    streams_kcp_s* rx = streams_kcp_create(0);
    for (const auto& d : wire_.dgrams) streams_kcp_input(rx, d.data(), static_cast<uint32_t>(d.size()));
    uint32_t len = 0;
    char* got = streams_kcp_get_frame(rx, &len);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::string(got, len), body);
    EXPECT_EQ(streams_kcp_pop_frame(rx), 0);
    EXPECT_EQ(streams_kcp_get_frame(rx, &len), nullptr);
    streams_kcp_destroy(rx);
}

TEST_F(Stream, ManyFramesInOneKcpMessageAllArrive) {
    // A peer that packs 120 frames into one KCP message.
    Wire to_rx;
    gkcp_cb* peer = gkcp_create(0, &to_rx);
    gkcp_setoutput(peer, [](const char* b, int n, gkcp_cb*, void* u) {
        static_cast<Wire*>(u)->dgrams.emplace_back(b, b + n);
        return 0;
    });
    gkcp_nodelay(peer, 1, 20, 2, 1);
    std::string packed;
    for (int i = 0; i < 120; ++i) {
        std::string body = "frame-" + std::to_string(i);
        uint32_t n = static_cast<uint32_t>(body.size());
        packed += std::string(STREAMS_KCP_MARKER) + std::string(reinterpret_cast<char*>(&n), 4) + body;
    }
    ASSERT_EQ(gkcp_send(peer, packed.data(), static_cast<int>(packed.size())), 0);
    // The next message: the first frame again and a lone marker.
    ASSERT_EQ(gkcp_send(peer, packed.data(), 31), 0);
    gkcp_update(peer, 0);
    for (const auto& d : to_rx.dgrams) streams_kcp_input(s_, d.data(), static_cast<uint32_t>(d.size()));
    std::vector<std::string> got;
    uint32_t len = 0;
    while (char* body = streams_kcp_get_frame(s_, &len)) {
        got.emplace_back(body, len);
        streams_kcp_pop_frame(s_);
    }
    ASSERT_EQ(got.size(), 121u);
    for (int i = 0; i < 120; ++i) EXPECT_EQ(got[i], "frame-" + std::to_string(i));
    EXPECT_EQ(got[120], "frame-0");
    gkcp_release(peer);
}

TEST_F(Stream, OldUnacknowledgedDataDropsMediaButNotControl) {
    for (int i = 0; i < 3; ++i) ASSERT_EQ(send(1, "video"), 1);
    const uint32_t before = waiting();
    ASSERT_EQ(before, 3u * 1400u);
    now_ += 3000;
    EXPECT_EQ(streams_kcp_check_trafficjam(s_, 10, 0), 1) << "exactly 3000 ms is not older";
    now_ += 1;
    LogCapture::take();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(send(1, "video"), 1) << "a dropped frame still gives 1";
    EXPECT_EQ(send(4, "audio"), 1);
    EXPECT_EQ(waiting(), before) << "nothing was queued";
    auto lines = LogCapture::take();
    EXPECT_EQ(count(lines, "ptrafficjam_check ret = 0"), 3u);
    EXPECT_EQ(count(lines, "streams_kcp_check_trafficjam old timestamp frame"), 3u);
    EXPECT_EQ(send(6, "control"), 1);
    EXPECT_EQ(waiting(), before + 1400u) << "a control message still goes out";

    uint32_t budget = 0, w = 0;
    uint8_t old = 0;
    ASSERT_EQ(streams_kcp_get_sendinfo(s_, &budget, &w, &old), 0);
    EXPECT_EQ(budget, 1048576u);
    EXPECT_EQ(old, 1);

    av_channel_framecount_s e[4];
    uint32_t n = 0;
    ASSERT_EQ(streams_kcp_get_framecounts(s_, e, 4, &n, 0), 0);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(e[0].channel, 1);
    EXPECT_EQ(e[0].inallvideoframecounts, 8u);
    EXPECT_EQ(e[0].lostallvideoframecounts, 5u);
}

TEST_F(Stream, BacklogReachingTheBudgetDropsTheFrame) {
    const std::string big(100000, 'v');
    int taken = 0;
    while (waiting() + 100014u < 1048576u) {
        ASSERT_EQ(send(1, big), 1);
        ++taken;
    }
    EXPECT_EQ(taken, 10);
    const uint32_t w = waiting();
    EXPECT_EQ(w, 10u * 73u * 1400u);
    LogCapture::take();
    EXPECT_EQ(send(1, big), 1);
    EXPECT_EQ(waiting(), w);
    auto lines = LogCapture::take();
    EXPECT_EQ(count(lines, "streams_kcp_check_trafficjam over buffer streambufflen = 1048576 waitsnddatalen = " +
                               std::to_string(w) + " datalen = 100014"),
              1u);
}

TEST_F(Stream, ControlFrameThatKcpRefusesIsReported) {
    const char* p = "x";
    // Lengths whose sum passes what one send can carry; no byte is read.
    EXPECT_EQ(kcp_sendkcpdata(s_, 0, 0, 6, p, p, nullptr, nullptr, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0), -2);
    EXPECT_TRUE(LogCapture::contains(LogCapture::take(), "gkcp_send_ext err ret = -1"));
    EXPECT_EQ(kcp_sendkcpdata(s_, 0, 0, 1, p, p, nullptr, nullptr, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0), 1)
        << "media is refused by the check and gives 1";
    EXPECT_EQ(waiting(), 0u);
}

TEST(StreamPair, TenMegabytesOfFramesOverTheLossyLink) {
    LinkConfig ab{0.10, 0.03, 5, 50, 41};
    LinkConfig ba = ab;
    ba.seed = 42;
    Duplex link(ab, ba);
    StreamEndpoint a(link, true, 6, true), b(link, false);
    link.attach(&a, &b);
    ostrel::kcp::sim::TransferPlan plan;
    plan.total_bytes = 10u << 20;
    plan.min_message = 12;
    plan.max_message = 300000;
    plan.max_backlog = 600000;  // bytes waiting, below the 1 MiB budget with any frame on top
    plan.step_ms = 20;
    auto r = ostrel::kcp::sim::transfer(link, a, b, plan);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_GE(r.bytes, plan.total_bytes);
    EXPECT_GT(a.empty_sent(), 0u);
    EXPECT_EQ(b.empty_received(), a.empty_sent()) << "empty frames arrive too";
}

}  // namespace
