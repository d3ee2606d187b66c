// Frame reader of the WebSocket transport over byte streams cut anywhere.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "log_capture.h"
#include "streams_service/ws/wsframe_wrap.h"
#include "system/platform_system.h"
#include "ws_frames.h"

using drevik_test::buildFrame;
using drevik_test::frame;
using drevik_test::FrameSpec;
using drevik_test::LengthCode;
using drevik_test::LogCapture;
using drevik_test::pattern;

namespace {

// The payload is a copy, because the pointer the callback gets leads into memory that the test
// does not own beyond the call.
struct Got {
    uint64_t usrid;
    uint32_t opcode;
    std::string payload;
};

// The callback is a plain function without a place for a test object, so its results go through
// globals. Each test has to clear them before it feeds anything.
std::vector<Got> g_got;
int g_refuseAfter = -1;  // the callback refuses from this frame on

// Records the frame before deciding whether to refuse it, so a refused frame is still counted.
// With g_refuseAfter at 1, the first frame gives size 1 and passes; the second gives 2 and is
// refused.
int collect(wsframe_wrap_s*, uint64_t usrid, uint8_t* payload, uint32_t len, uint32_t opcode) {
    g_got.push_back({usrid, opcode, std::string(reinterpret_cast<char*>(payload), len)});
    if (g_refuseAfter >= 0 && static_cast<int>(g_got.size()) > g_refuseAfter) return -1;
    return 0;
}

// Gives each test a new reader without a maximum (0). The 77 is what the reader must hand to the
// callback as `usrid`.
class WsFrameReader : public ::testing::Test {
protected:
    void SetUp() override {
        g_got.clear();
        g_refuseAfter = -1;
        reader = wsframe_wrap_create(0, collect);
        ASSERT_NE(reader, nullptr);
        wsframe_wrap_set_usrdata(reader, 77);
    }
    void TearDown() override { wsframe_wrap_destroy(reader); }

    // Takes the bytes by value because the reader unmasks in place. The caller's vector stays as
    // it was and can be fed again or compared.
    int feed(std::vector<uint8_t> bytes) {
        return wsframe_wrap_in_stream_real(reader, bytes.data(), static_cast<int>(bytes.size()));
    }
    // Feeds the half-open range [from, to). The part is gone when the call returns, so the reader
    // must itself keep whatever it needs of an unfinished frame.
    int feed(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
        std::vector<uint8_t> part(bytes.begin() + from, bytes.begin() + to);
        return feed(part);
    }

    wsframe_wrap_s* reader = nullptr;
};

// Puts frames back to back, as they may lie in one read of a TCP stream, which keeps no frame
// borders.
std::vector<uint8_t> concat(const std::vector<std::vector<uint8_t>>& frames) {
    std::vector<uint8_t> out;
    for (const auto& f : frames) out.insert(out.end(), f.begin(), f.end());
    return out;
}

}  // namespace

TEST_F(WsFrameReader, MaskedTextFrameIsUnmasked) {
    EXPECT_EQ(feed(frame(1, "abc", true)), WSFRAME_OK);
    ASSERT_EQ(g_got.size(), 1u);
    EXPECT_EQ(g_got[0].payload, "abc");
    EXPECT_EQ(g_got[0].opcode, 1u);
    EXPECT_EQ(g_got[0].usrid, 77u);
}

TEST_F(WsFrameReader, PayloadOverThreeReadsIsHandedOverOnceAfterTheThird) {
    const auto bytes = frame(2, pattern(3000), true);
    // The return code follows the payload: started when its first part is in, pending while more
    // is missing, and done on the read that completes it. The callback must stay silent until
    // then.
    EXPECT_EQ(feed(bytes, 0, 1000), WSFRAME_PARTIAL_STARTED);
    EXPECT_EQ(feed(bytes, 1000, 2000), WSFRAME_PARTIAL_PENDING);
    EXPECT_TRUE(g_got.empty());
    EXPECT_EQ(feed(bytes, 2000, bytes.size()), WSFRAME_PARTIAL_DONE);
    ASSERT_EQ(g_got.size(), 1u);
    EXPECT_EQ(g_got[0].payload, pattern(3000));
}

TEST_F(WsFrameReader, TwoHundredFramesInOneReadAllArrive) {
    std::vector<std::vector<uint8_t>> frames;
    // Every other frame is masked, so a key kept from one frame would spoil the unmasked one after
    // it.
    for (int i = 0; i < 200; ++i) frames.push_back(frame(2, std::to_string(i), i % 2 == 0));
    EXPECT_EQ(feed(concat(frames)), WSFRAME_OK);
    ASSERT_EQ(g_got.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(g_got[i].payload, std::to_string(i));
}

TEST_F(WsFrameReader, LengthCodesAndMasks) {
    struct Row {
        size_t len;
        LengthCode code;
        bool masked;
    };
    // The lengths sit on both sides of each change of form: 125 and 126, then 65535 and 65536. All
    // rows go through the same reader, so each must also leave it ready for the next header.
    const std::vector<Row> rows = {
        {0, LengthCode::Short, false},     {125, LengthCode::Short, true},  {126, LengthCode::Medium, false},
        {65535, LengthCode::Medium, true}, {65536, LengthCode::Long, false}, {70000, LengthCode::Long, true},
        {5, LengthCode::Medium, true},  // a short payload in a longer code is still read
        {5, LengthCode::Long, false},
    };
    for (const auto& row : rows) {
        g_got.clear();
        FrameSpec f;
        f.payload = pattern(row.len, static_cast<unsigned>(row.len));
        f.code = row.code;
        f.masked = row.masked;
        const auto bytes = buildFrame(f);
        EXPECT_EQ(feed(bytes), WSFRAME_OK) << row.len;
        ASSERT_EQ(g_got.size(), 1u) << row.len;
        EXPECT_EQ(g_got[0].payload, f.payload) << row.len;
    }
}

TEST_F(WsFrameReader, HeaderSplitByteByByte) {
    FrameSpec f;
    f.payload = "split header";
    f.code = LengthCode::Long;
    f.masked = true;
    const auto bytes = buildFrame(f);
    // The long form with a mask takes 2 + 8 + 4 = 14 header bytes. After each of the first 13 the
    // reader can only store the byte and answer WSFRAME_OK, so that code does not mean that a
    // frame was delivered.
    for (size_t i = 0; i < 13; ++i) EXPECT_EQ(feed(bytes, i, i + 1), WSFRAME_OK) << i;
    EXPECT_EQ(feed(bytes, 13, 14), WSFRAME_PARTIAL_STARTED);  // the header is whole, the payload not begun
    EXPECT_TRUE(g_got.empty());
    EXPECT_EQ(feed(bytes, 14, bytes.size()), WSFRAME_PARTIAL_DONE);
    ASSERT_EQ(g_got.size(), 1u);
    EXPECT_EQ(g_got[0].payload, "split header");
}

// A frame of a fragmented message: opcode (0 for a continuation) and FIN.
std::vector<uint8_t> piece(uint8_t opcode, const std::string& payload, bool fin, bool masked = true) {
    FrameSpec f;
    f.opcode = opcode;
    f.payload = payload;
    f.fin = fin;
    f.masked = masked;
    f.key[0] = static_cast<uint8_t>(payload.size());  // a different mask per piece
    return buildFrame(f);
}

// The message cut into fragments of `size` bytes, the first with `opcode`.
std::vector<std::vector<uint8_t>> fragments(uint8_t opcode, const std::string& message, size_t size) {
    std::vector<std::vector<uint8_t>> out;
    // The test on `out.empty()` gives an empty message one frame instead of none. Otherwise the
    // loop runs once per started block of `size` bytes.
    for (size_t at = 0; at < message.size() || out.empty(); at += size) {
        // FIN goes on the piece that reaches the end. 1000 bytes cut by 300 give 300, 300, 300 and
        // 100, the last at 900. 600 cut by 300 give exactly two, with no empty piece behind them.
        const bool last = at + size >= message.size();
        // Only the first piece carries the message's opcode; the later ones carry 0, which marks a
        // continuation.
        out.push_back(piece(out.empty() ? opcode : 0, message.substr(at, size), last));
    }
    return out;
}

TEST_F(WsFrameReader, ControlFramesPassThroughAsTheyCome) {
    // The reader does not judge opcodes of whole frames: even the undefined 3 is handed on, and an
    // empty payload still causes a callback.
    EXPECT_EQ(feed(concat({frame(9, "ping"), frame(8, ""), frame(0xA, "pong", true), frame(3, "odd")})), WSFRAME_OK);
    ASSERT_EQ(g_got.size(), 4u);
    EXPECT_EQ(g_got[0].opcode, 9u);
    EXPECT_EQ(g_got[1].opcode, 8u);
    EXPECT_EQ(g_got[1].payload, "");
    EXPECT_EQ(g_got[2].payload, "pong");
    EXPECT_EQ(g_got[3].opcode, 3u);  // the transport drops what it does not know
}

TEST_F(WsFrameReader, FragmentedMessageArrivesOnceWhole) {
    struct Row {
        const char* name;
        std::vector<std::vector<uint8_t>> frames;
        std::vector<std::pair<uint32_t, std::string>> want;
    };
    const std::string big = pattern(200000, 9);
    // `want` lists what the callback must see, in order. A joined message comes with the opcode of
    // its first piece, and only at its last piece, so pings sent in between are delivered before
    // it.
    const std::vector<Row> rows = {
        {"three text pieces", {piece(1, "Hel", false), piece(0, "lo, ", false), piece(0, "world", true)},
         {{1, "Hello, world"}}},
        {"binary in two", {piece(2, "ab", false), piece(0, "cd", true)}, {{2, "abcd"}}},
        {"pings between the pieces",
         {piece(2, "ab", false), frame(9, "p1"), piece(0, "cd", false), frame(0xA, "p2", true), piece(0, "ef", true)},
         {{9, "p1"}, {0xA, "p2"}, {2, "abcdef"}}},
        {"empty pieces", {piece(1, "", false), piece(0, "", false), piece(0, "x", true)}, {{1, "x"}}},
        {"all empty", {piece(2, "", false), piece(0, "", true)}, {{2, ""}}},
        {"unmasked pieces", {piece(2, "un", false, false), piece(0, "masked", true, false)}, {{2, "unmasked"}}},
        {"whole frames around a message",
         {frame(2, "before"), piece(1, "mid", false), piece(0, "dle", true), frame(2, "after")},
         {{2, "before"}, {1, "middle"}, {2, "after"}}},
        {"64 KiB pieces", fragments(2, big, 64 * 1024), {{2, big}}},
    };
    // The reader is shared by all rows, so what one message left behind would show up in the next.
    for (const auto& row : rows) {
        g_got.clear();
        EXPECT_EQ(feed(concat(row.frames)), WSFRAME_OK) << row.name;
        ASSERT_EQ(g_got.size(), row.want.size()) << row.name;
        for (size_t i = 0; i < row.want.size(); ++i) {
            EXPECT_EQ(g_got[i].opcode, row.want[i].first) << row.name << " " << i;
            EXPECT_EQ(g_got[i].payload, row.want[i].second) << row.name << " " << i;
        }
    }
}

TEST_F(WsFrameReader, FragmentsCutAnywhereGiveTheSameMessages) {
    // A fixed seed makes every run use the same messages and cuts, so a failure can be repeated.
    std::mt19937 rng(99);
    std::vector<std::vector<uint8_t>> frames;
    std::vector<std::string> messages;
    for (int i = 0; i < 20; ++i) {
        const std::string m = pattern(1 + rng() % 150000, 100 + i);
        messages.push_back(m);
        // Messages have 1 to 150000 bytes and pieces 1 to 70000, so some messages stay whole and
        // others are split, with all three length forms possible.
        for (auto& f : fragments(i % 2 ? 1 : 2, m, 1 + rng() % 70000)) frames.push_back(f);
        if (i % 3 == 0) frames.push_back(frame(9, "ping"));
    }
    const auto stream = concat(frames);
    for (int round = 0; round < 4; ++round) {
        g_got.clear();
        // Every round needs its own copy, because reading unmasks the bytes in place; a second
        // pass over the same buffer would meet changed payloads.
        std::vector<uint8_t> copy = stream;
        for (size_t at = 0; at < copy.size();) {
            // Round 0 cuts the stream into 1 to 9 bytes, which splits headers as well as payloads.
            // The later rounds take up to 50000 bytes, enough for several frames or part of one.
            const size_t n = std::min<size_t>(copy.size() - at, 1 + rng() % (round == 0 ? 9 : 50000));
            const int rc = wsframe_wrap_in_stream_real(reader, copy.data() + at, static_cast<int>(n));
            EXPECT_TRUE(rc == WSFRAME_OK || rc == WSFRAME_PARTIAL_STARTED || rc == WSFRAME_PARTIAL_PENDING ||
                        rc == WSFRAME_PARTIAL_DONE)
                << rc;
            at += n;
        }
        std::vector<std::string> got;
        // Pings are left out, so the comparison covers the joined messages alone, in order and
        // without extras.
        for (const auto& g : g_got)
            if (g.opcode != 9) got.push_back(g.payload);
        EXPECT_EQ(got, messages) << round;
    }
}

// Out of order, or over the budget: nothing of the message is delivered and
// the stream ends; a new reader (a new connection) starts clean.
TEST(WsFrameReaderFragments, BrokenSequencesDeliverNothingAndEndTheStream) {
    ssystem_set_log_cb(LogCapture::serviceSink);
    // Throws away lines from before, so that the checks below find only what these rows logged.
    LogCapture::take();
    g_refuseAfter = -1;
    struct Row {
        const char* name;
        std::vector<std::vector<uint8_t>> frames;
        int rc;
        const char* logged;
    };
    // Eleven pieces of 300 bytes, none with FIN. Against a maximum of 1000 the sums are 300, 600,
    // 900 and 1200, so the fourth piece is refused and the rest are not read.
    std::vector<std::vector<uint8_t>> endless = {piece(2, pattern(300), false)};
    for (int i = 0; i < 10; ++i) endless.push_back(piece(0, pattern(300), false));
    // In the log `opcode` is the frame that broke the order and `msgopcode` the message still
    // open, 0 if there is none. A single piece of 1001 bytes fails the frame check and not the
    // message check, which is why its text differs.
    const std::vector<Row> rows = {
        {"continuation without a start", {piece(0, "stray", true)}, WSFRAME_BAD_FRAGMENT,
         "ws fragment out of order opcode = 0 msgopcode = 0"},
        {"unfinished continuation without a start", {piece(0, "stray", false)}, WSFRAME_BAD_FRAGMENT,
         "ws fragment out of order"},
        {"a start inside a start", {piece(1, "one", false), piece(2, "two", false)}, WSFRAME_BAD_FRAGMENT,
         "ws fragment out of order opcode = 2 msgopcode = 1"},
        {"a whole frame inside a message", {piece(1, "one", false), frame(2, "two")}, WSFRAME_BAD_FRAGMENT,
         "ws fragment out of order opcode = 2 msgopcode = 1"},
        {"joined above the budget", {piece(2, pattern(600), false), piece(0, pattern(401), true)},
         WSFRAME_OVER_MAX, "message over datalen msglen = 1001"},
        {"endless continuations", endless, WSFRAME_OVER_MAX, "message over datalen msglen = 1200"},
        {"first piece above the budget", {piece(2, pattern(1001), false)}, WSFRAME_OVER_MAX,
         "frame over datalen framelen = 1001"},
    };
    for (const auto& row : rows) {
        g_got.clear();
        // A new reader for each row, as a new connection would have, with a maximum of 1000 bytes.
        wsframe_wrap_s* reader = wsframe_wrap_create(1000, collect);
        ASSERT_NE(reader, nullptr);
        std::vector<uint8_t> bytes = concat(row.frames);
        EXPECT_EQ(wsframe_wrap_in_stream_real(reader, bytes.data(), static_cast<int>(bytes.size())), row.rc)
            << row.name;
        EXPECT_TRUE(g_got.empty()) << row.name;
        EXPECT_TRUE(LogCapture::contains(LogCapture::take(), row.logged)) << row.name;
        wsframe_wrap_destroy(reader);
    }

    // At the budget exactly, the joined message still goes.
    g_got.clear();
    wsframe_wrap_s* reader = wsframe_wrap_create(1000, collect);
    const std::string m = pattern(1000, 5);
    // The pieces of 300, 300, 300 and 100 bytes add up to exactly 1000, so the limit is the
    // largest size allowed, not the first one refused.
    std::vector<uint8_t> bytes = concat(fragments(2, m, 300));
    EXPECT_EQ(wsframe_wrap_in_stream_real(reader, bytes.data(), static_cast<int>(bytes.size())), WSFRAME_OK);
    ASSERT_EQ(g_got.size(), 1u);
    EXPECT_EQ(g_got[0].payload, m);
    // A refused message leaves the reader clean for the next frames.
    g_got.clear();
    bytes = concat({piece(0, "stray", true)});
    EXPECT_EQ(wsframe_wrap_in_stream_real(reader, bytes.data(), static_cast<int>(bytes.size())), WSFRAME_BAD_FRAGMENT);
    // The same reader that has just refused a stray continuation must start and finish a new
    // message, so no half-open state may remain after a refusal.
    bytes = concat({piece(1, "ok", false), piece(0, "!", true)});
    EXPECT_EQ(wsframe_wrap_in_stream_real(reader, bytes.data(), static_cast<int>(bytes.size())), WSFRAME_OK);
    ASSERT_EQ(g_got.size(), 1u);
    EXPECT_EQ(g_got[0].payload, "ok!");
    wsframe_wrap_destroy(reader);
    ssystem_set_log_cb(nullptr);
}

// A message still being joined when the connection goes is freed with it.
TEST(WsFrameReaderFragments, UnfinishedMessageGoesWithTheReader) {
    g_got.clear();
    wsframe_wrap_s* reader = wsframe_wrap_create(0, collect);
    // Neither piece has FIN, so the message stays open whatever arrives.
    std::vector<uint8_t> bytes = concat({piece(2, pattern(5000), false), piece(0, pattern(5000), false)});
    // With 100 bytes missing, the reader holds two things at once: the joined first piece and the
    // unfinished payload of the second. The destroy below has to free both.
    bytes.resize(bytes.size() - 100);  // the second piece's payload is pending too
    EXPECT_EQ(wsframe_wrap_in_stream_real(reader, bytes.data(), static_cast<int>(bytes.size())),
              WSFRAME_PARTIAL_STARTED);
    EXPECT_TRUE(g_got.empty());
    EXPECT_EQ(wsframe_wrap_destroy(reader), 0);  // LeakSanitizer checks the rest
}

TEST_F(WsFrameReader, RefusingCallbackStopsTheRead) {
    g_refuseAfter = 1;
    // "a" passes, "b" is recorded and refused, and "c" is not handed over, although it lies in the
    // same read.
    EXPECT_EQ(feed(concat({frame(2, "a"), frame(2, "b"), frame(2, "c")})), WSFRAME_CALLBACK_REFUSED);
    EXPECT_EQ(g_got.size(), 2u);

    // Also for a payload completed over two reads.
    g_got.clear();
    g_refuseAfter = 0;
    // The reader used here has just been stopped by a refusal. The started code shows that it
    // begins with this new header and not with the "c" left unread above.
    const auto bytes = frame(2, pattern(500));
    EXPECT_EQ(feed(bytes, 0, 100), WSFRAME_PARTIAL_STARTED);
    EXPECT_EQ(feed(bytes, 100, bytes.size()), WSFRAME_CALLBACK_REFUSED);
}

TEST_F(WsFrameReader, RandomCutsGiveTheSameFrames) {
    std::mt19937 rng(1234);
    std::vector<std::vector<uint8_t>> frames;
    std::vector<std::string> payloads;
    for (int i = 0; i < 60; ++i) {
        FrameSpec f;
        // Empty and very short payloads stand next to the sizes around both length limits, so cuts
        // also fall between frames that are almost only header.
        const size_t sizes[] = {0, 1, 3, 125, 126, 300, 65535, 65536, 70 * 1024};
        f.payload = pattern(sizes[rng() % 9], i);
        f.masked = rng() % 2;
        // About one frame in four is forced into the eight-byte length form, even when its payload
        // would fit a shorter one.
        f.code = rng() % 4 == 0 ? LengthCode::Long : LengthCode::Auto;
        payloads.push_back(f.payload);
        frames.push_back(buildFrame(f));
    }
    const auto stream = concat(frames);
    for (int round = 0; round < 5; ++round) {
        g_got.clear();
        std::vector<uint8_t> copy = stream;  // unmasked in place as it is read
        size_t at = 0;
        while (at < copy.size()) {
            // Round 0 reads 1 to 7 bytes, less than a long header, so such headers are always
            // split. Later rounds read up to 40000 bytes.
            const size_t n = std::min<size_t>(copy.size() - at, 1 + rng() % (round == 0 ? 7 : 40000));
            const int rc = wsframe_wrap_in_stream_real(reader, copy.data() + at, static_cast<int>(n));
            EXPECT_TRUE(rc == WSFRAME_OK || rc == WSFRAME_PARTIAL_STARTED || rc == WSFRAME_PARTIAL_PENDING ||
                        rc == WSFRAME_PARTIAL_DONE)
                << rc;
            at += n;
        }
        // Fatal on purpose, as the loop below indexes g_got by the number of payloads.
        ASSERT_EQ(g_got.size(), payloads.size()) << round;
        for (size_t i = 0; i < payloads.size(); ++i) EXPECT_EQ(g_got[i].payload, payloads[i]) << round << " " << i;
    }
}

TEST_F(WsFrameReader, BadArguments) {
    uint8_t byte = 0x82;
    // A null reader, null data and a length of 0 all give the same code, so an empty read is an
    // error here and not a read that did nothing.
    EXPECT_EQ(wsframe_wrap_in_stream_real(nullptr, &byte, 1), WSFRAME_BAD_ARG);
    EXPECT_EQ(wsframe_wrap_in_stream_real(reader, nullptr, 1), WSFRAME_BAD_ARG);
    EXPECT_EQ(wsframe_wrap_in_stream_real(reader, &byte, 0), WSFRAME_BAD_ARG);
    // A reader without a callback could not deliver anything, so none is made.
    EXPECT_EQ(wsframe_wrap_create(0, nullptr), nullptr);
    EXPECT_EQ(wsframe_wrap_destroy(nullptr), -1);
    EXPECT_EQ(wsframe_wrap_set_usrdata(nullptr, 1), -1);
}

TEST(WsFrameReaderLimit, FrameAboveTheMaximumIsRefusedBeforeAnyAllocation) {
    ssystem_set_log_cb(LogCapture::serviceSink);
    LogCapture::take();
    g_got.clear();
    g_refuseAfter = -1;
    wsframe_wrap_s* reader = wsframe_wrap_create(1000, collect);
    ASSERT_NE(reader, nullptr);

    struct Row {
        const char* name;
        size_t len;
        uint32_t high;
        int rc;
    };
    // The last row announces 4294967296 + 3 bytes. If only the lower half were compared, the
    // length would be 3 and would pass.
    const std::vector<Row> rows = {
        {"at the maximum", 1000, 0, WSFRAME_OK},
        {"one above", 1001, 0, WSFRAME_OVER_MAX},
        {"4 GiB announced", 3, 1, WSFRAME_OVER_MAX},  // upper length bytes count against the maximum
    };
    for (const auto& row : rows) {
        g_got.clear();
        FrameSpec f;
        f.payload = pattern(row.len);
        f.code = LengthCode::Long;
        f.high = row.high;
        auto bytes = buildFrame(f);
        // Fourteen bytes cover the whole length field, which ends at byte 10, but not a payload of
        // 1001. The refusal must therefore come from the announced length alone.
        bytes.resize(14);  // header only: nothing may be allocated for the payload yet
        std::vector<uint8_t> whole = buildFrame(f);
        // The accepted row feeds the complete frame so that it can be delivered; the refused rows
        // feed only the short cut. All rows share one reader, so the third also shows that it
        // recovered from the second.
        const int rc = wsframe_wrap_in_stream_real(reader, row.rc == WSFRAME_OK ? whole.data() : bytes.data(),
                                                   static_cast<int>(row.rc == WSFRAME_OK ? whole.size() : 14));
        EXPECT_EQ(rc, row.rc) << row.name;
        EXPECT_EQ(g_got.size(), row.rc == WSFRAME_OK ? 1u : 0u) << row.name;
    }
    EXPECT_TRUE(LogCapture::contains(LogCapture::take(), "frame over datalen framelen = 1001"));

    // After a refusal the reader starts over with a new header.
    g_got.clear();
    auto next = frame(2, "next");
    EXPECT_EQ(wsframe_wrap_in_stream_real(reader, next.data(), static_cast<int>(next.size())), WSFRAME_OK);
    ASSERT_EQ(g_got.size(), 1u);
    EXPECT_EQ(g_got[0].payload, "next");
    wsframe_wrap_destroy(reader);
    ssystem_set_log_cb(nullptr);
}

TEST(WsFrameReaderLimit, WithoutAMaximumOnlyTheLowLengthBytesCount) {
    g_got.clear();
    g_refuseAfter = -1;
    wsframe_wrap_s* reader = wsframe_wrap_create(0, collect);
    // The length field says 4294967296 + 3. With a maximum of 0 the reader uses the lower four
    // bytes, reads 3 and delivers "xyz"; the same header is refused when a maximum is set.
    FrameSpec f;
    f.payload = "xyz";
    f.code = LengthCode::Long;
    f.high = 1;
    auto bytes = buildFrame(f);
    EXPECT_EQ(wsframe_wrap_in_stream_real(reader, bytes.data(), static_cast<int>(bytes.size())), WSFRAME_OK);
    ASSERT_EQ(g_got.size(), 1u);
    EXPECT_EQ(g_got[0].payload, "xyz");
    wsframe_wrap_destroy(reader);
}

TEST(WsBytes, MaskAndXor) {
    // The key repeats every four bytes, so data[4] meets key[0] again: 0xFF ^ 1 = 0xFE, and
    // data[5] is 0x10 ^ 2 = 0x12.
    const uint8_t key[4] = {1, 2, 3, 4};
    uint8_t data[6] = {0, 0, 0, 0, 0xFF, 0x10};
    EXPECT_EQ(wsframe_wrap_mask(key, data, 6), 0);
    EXPECT_EQ(std::vector<uint8_t>(data, data + 6), (std::vector<uint8_t>{1, 2, 3, 4, 0xFE, 0x12}));
    // XOR with the same key undoes itself, so one function both masks and unmasks, and the second
    // call restores the first values.
    EXPECT_EQ(wsframe_wrap_mask(key, data, 6), 0);
    EXPECT_EQ(std::vector<uint8_t>(data, data + 6), (std::vector<uint8_t>{0, 0, 0, 0, 0xFF, 0x10}));
    EXPECT_EQ(wsframe_wrap_mask(nullptr, data, 6), -1);
    EXPECT_EQ(wsframe_wrap_mask(key, nullptr, 6), -1);

    const uint8_t source[3] = {0x0F, 0xF0, 0xAA};
    uint8_t target[3] = {0xFF, 0xFF, 0xAA};
    // The result goes into the second argument and the source stays as it is: 0xFF ^ 0x0F = 0xF0,
    // and equal bytes such as 0xAA give 0.
    xor_bytes(source, target, 3);
    EXPECT_EQ(std::vector<uint8_t>(target, target + 3), (std::vector<uint8_t>{0xF0, 0x0F, 0x00}));
    xor_bytes(nullptr, target, 3);  // ignored
}
