// The frame extractor over every kind of split, garbage and oversized length.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_capture.h"
#include "streams_service/streamkcp/stream_extract_frame.h"
#include "streams_service/streamkcp/stream_kcp.h"
#include "system/platform_system.h"

using drevik_test::LogCapture;

namespace {

const std::string kMarker = STREAMS_KCP_MARKER;

std::string le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

std::string frame(const std::string& body) { return kMarker + le32(static_cast<uint32_t>(body.size())) + body; }

std::string body_of(size_t n, char seed) {
    std::string b(n, '\0');
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<char>(seed + i * 7);
    return b;
}

class Extractor : public ::testing::Test {
protected:
    void SetUp() override { open(0); }
    void TearDown() override { stream_exframe_close(ex_); }
    void open(uint32_t max) {
        if (ex_ != nullptr) stream_exframe_close(ex_);
        ex_ = stream_exframe_open(max);
        ASSERT_NE(ex_, nullptr);
        ASSERT_EQ(stream_exframe_set_syncflag(ex_, reinterpret_cast<const uint8_t*>(kMarker.data()), 10), 0);
    }
    int feed(const std::string& d) { return stream_exframe_deal_streamdata(ex_, d.data(), static_cast<int>(d.size())); }
    void feed_split(const std::string& d, const std::vector<size_t>& cuts) {
        size_t at = 0;
        for (size_t c : cuts) {
            feed(d.substr(at, c - at));
            at = c;
        }
        feed(d.substr(at));
    }
    std::vector<std::string> drain() {
        std::vector<std::string> out;
        uint32_t len = 0;
        while (char* p = stream_exframe_data_peek(ex_, &len)) {
            out.emplace_back(p, len);
            EXPECT_EQ(stream_exframe_pop(ex_), 0);
        }
        return out;
    }
    stream_exframe_s* ex_ = nullptr;
};

TEST_F(Extractor, HeadIsMarkerAndLittleEndianLength) {
    uint8_t head[14];
    uint32_t n = 0;
    ASSERT_EQ(stream_exframe_create_head(ex_, 0x01020304, head, &n), 0);
    EXPECT_EQ(n, 14u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(head), 14), kMarker + std::string("\x04\x03\x02\x01", 4));
}

TEST_F(Extractor, EmptyBodyIsAFrameAtOnce) {
    EXPECT_EQ(frame("").size(), 14u);
    EXPECT_EQ(feed(frame("")), EXFRAME_FRAME_END);
    auto got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].empty());
}

TEST_F(Extractor, GarbageBeforeAMarkerIsSkipped) {
    const std::string garbage = "B9&$_@&)2x" + std::string("zzB9&") + std::string("\x00\x01", 2) + "B9&$_@";
    feed(garbage + frame("hello") + "tail garbage" + frame("again"));
    EXPECT_EQ(drain(), (std::vector<std::string>{"hello", "again"}));
}

TEST_F(Extractor, SplitMarkersLengthsAndBodies) {
    const std::string f = frame(body_of(40, 'a'));
    struct Row {
        const char* name;
        std::vector<size_t> cuts;
    };
    const Row rows[] = {
        {"marker 4 + 6", {4}},
        {"marker 3 + 4 + 3", {3, 7}},
        {"length 2 + 2", {12}},
        {"marker | length", {10}},
        {"length | body", {14}},
        {"body in three", {20, 31}},
        {"every byte alone", {}},
    };
    for (const auto& row : rows) {
        std::vector<size_t> cuts = row.cuts;
        if (cuts.empty())
            for (size_t i = 1; i < f.size(); ++i) cuts.push_back(i);
        feed_split(f + f, cuts);
        EXPECT_EQ(drain(), (std::vector<std::string>{f.substr(14), f.substr(14)})) << row.name;
    }
}

TEST_F(Extractor, EveryTwoAndThreeWaySplitOfGarbageAndFrames) {
    const std::string s = "xB9&" + frame("one") + "B9" + frame("") + frame("three!");
    for (size_t i = 1; i < s.size(); ++i) {
        feed_split(s, {i});
        ASSERT_EQ(drain(), (std::vector<std::string>{"one", "", "three!"})) << "cut at " << i;
        for (size_t j = i + 1; j < s.size(); ++j) {
            feed_split(s, {i, j});
            ASSERT_EQ(drain(), (std::vector<std::string>{"one", "", "three!"})) << "cuts " << i << ", " << j;
        }
    }
}

TEST_F(Extractor, CarriedMarkerStartThatDoesNotContinue) {
    // The first input ends in "B9&$", the next one starts a real marker: the
    // carried bytes are dropped, the marker in the new input still counts.
    feed("garbage B9&$");
    feed("B9&");
    feed("$_@&)2E" + le32(2) + "ok");
    EXPECT_EQ(drain(), (std::vector<std::string>{"ok"}));
}

TEST_F(Extractor, StatusesSayWhereTheInputEnded) {
    const std::string f = frame("abcdef");
    struct Row {
        const char* name;
        std::vector<std::string> inputs;
        int last;
    };
    const Row rows[] = {
        {"no data", {""}, EXFRAME_NO_DATA},
        {"garbage", {"no marker here"}, EXFRAME_NO_MARKER},
        {"marker part", {f.substr(0, 6)}, EXFRAME_NO_MARKER},
        {"marker at the end", {f.substr(0, 10)}, EXFRAME_MARKER_END},
        {"inside the length", {f.substr(0, 12)}, EXFRAME_LENGTH_PENDING},
        {"length at the end", {f.substr(0, 14)}, EXFRAME_LENGTH_END},
        {"body started", {f.substr(0, 16)}, EXFRAME_BODY_STARTED},
        {"body still pending", {f.substr(0, 16), f.substr(16, 2)}, EXFRAME_BODY_PENDING},
        {"body completed", {f.substr(0, 16), f.substr(16)}, EXFRAME_BODY_DONE_END},
        {"frame at the end", {f}, EXFRAME_FRAME_END},
    };
    for (const auto& row : rows) {
        open(0);
        int rc = 0;
        for (const auto& in : row.inputs)
            rc = stream_exframe_deal_streamdata(ex_, in.data(), static_cast<int>(in.size()));
        EXPECT_EQ(rc, row.last) << row.name;
    }
    EXPECT_EQ(stream_exframe_deal_streamdata(nullptr, "x", 1), EXFRAME_NO_DATA);
    EXPECT_EQ(stream_exframe_deal_streamdata(ex_, nullptr, 5), EXFRAME_NO_DATA);
}

TEST_F(Extractor, LengthAboveTheMaximumIsDroppedAndTheNextMarkerFound) {
    ssystem_set_log_cb(LogCapture::serviceSink);
    LogCapture::take();
    open(100);
    feed(frame(body_of(101, 'x')) + frame(body_of(100, 'y')));
    auto got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], body_of(100, 'y'));
    EXPECT_TRUE(LogCapture::contains(LogCapture::take(), "frame over datalen framelen = 101"));
    // A peer's length of 4 GiB takes the same path: nothing is allocated for it.
    feed(kMarker + le32(0xFFFFFFFF) + "junk" + frame("fine"));
    EXPECT_EQ(drain(), (std::vector<std::string>{"fine"}));
    ssystem_set_log_cb(nullptr);
}

TEST_F(Extractor, ManyFramesInOneInputAllArrive) {
    std::string in;
    for (int i = 0; i < 120; ++i) in += frame(std::to_string(i));
    EXPECT_EQ(feed(in), EXFRAME_FRAME_END);
    auto got = drain();
    ASSERT_EQ(got.size(), 120u);
    for (int i = 0; i < 120; ++i) EXPECT_EQ(got[i], std::to_string(i));
}

TEST_F(Extractor, PopAndCloseFreeQueuedAndPartialFrames) {
    EXPECT_EQ(stream_exframe_pop(nullptr), -1);
    EXPECT_EQ(stream_exframe_pop(ex_), 0) << "an empty queue";
    feed(frame("a") + frame("b") + frame(body_of(500, 'p')).substr(0, 100));
    EXPECT_EQ(drain().size(), 2u);
    // TearDown closes with the 500-byte body still partial; ASan checks that
    // close frees it.
}

struct SearchRow {
    std::string hay, pat;
    int found_at;  // -1 none
    uint32_t partial;
};

TEST(MemSearchPattern, FindsOrReportsTheLongestPartialEnd) {
    const SearchRow rows[] = {
        {"xxB9&$_@&)2Eyy", kMarker, 2, 77},
        {"B9&$_@&)2E", kMarker, 0, 77},
        {"xxxxB9&$", kMarker, -1, 4},
        {"xxxxB", kMarker, -1, 1},
        {"xB9&$_@&)2", kMarker, -1, 9},
        {"B9&", kMarker, -1, 3},
        {"nothing", kMarker, -1, 0},
        {"aab", "ab", 1, 77},
    };
    for (const auto& row : rows) {
        uint32_t partial = 77;
        const char* at = mem_search_pattern(row.hay.data(), static_cast<int>(row.hay.size()), row.pat.data(),
                                            static_cast<int>(row.pat.size()), &partial);
        if (row.found_at < 0) {
            EXPECT_EQ(at, nullptr) << row.hay;
        } else {
            EXPECT_EQ(at, row.hay.data() + row.found_at) << row.hay;
        }
        EXPECT_EQ(partial, row.partial) << row.hay;
    }
    uint32_t untouched = 5;
    EXPECT_EQ(mem_search_pattern("abc", 0, "a", 1, &untouched), nullptr);
    EXPECT_EQ(mem_search_pattern("abc", 3, "a", 0, &untouched), nullptr);
    EXPECT_EQ(untouched, 5u);
}

}  // namespace
