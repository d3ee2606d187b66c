// The data-point stream converter: frames cut from input in pieces of any
// size, refused input that leaves the kept bytes as they were, and frames
// made from records.
#include <gtest/gtest.h>

#include "support/hex.h"
#include "uauser/userqorvpp.h"

namespace pellwin::uauser {
namespace {

using testsupport::H;

// Turns records into frames with GoEncode and feeds them to GoInputByte whole, in pieces or
// damaged. A converter keeps an unfinished tail between calls, so the order of the calls on one
// converter matters, and Kept() is checked after each step. A call either returns the frames it
// completed and keeps the remainder, or fails and leaves the kept bytes as they were before it.
Uqorvpp iotRecord(int32_t seq, int32_t cid) {
    Uqorvpp u;
    u.Seq = seq;
    u.CmdType = 4;
    u.QeiotCmd = std::make_shared<::common::QeiotCmd>();
    u.QeiotCmd->set_did("dev-7");
    auto* c = u.QeiotCmd->add_cmds();
    c->set_cid(cid);
    c->add_pint(-3);
    c->add_pstr("on");
    return u;
}

// Uses a converter of its own, so the one under test sees nothing but the bytes fed to it. A
// failed encoding is recorded and gives no bytes.
Bytes encoded(const Uqorvpp& u) {
    UserQorvpp enc;
    auto b = enc.GoEncode(u);
    EXPECT_TRUE(b.ok()) << b.error().text();
    return b.ok() ? b.value() : Bytes{};
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) Append(out, p);
    return out;
}

TEST(UserQorvpp, EncodesTheFrameLayout) {
    UserQorvpp q;
    Uqorvpp empty;
    empty.CmdType = 4;
    auto e = q.GoEncode(empty);
    ASSERT_TRUE(e.ok()) << e.error().text();
    // The length counts what follows it: sequence, type and two checksum bytes make 4. An IoT
    // record without a QeiotCmd is allowed and has no payload.
    EXPECT_EQ(e.value(), H("55 AA 00 04 00 04 C3 1B"));

    Uqorvpp text;
    text.Seq = 9;
    text.Direct = 1;
    text.CmdType = 2;
    text.Payload = "ab";
    auto t = q.GoEncode(text);
    ASSERT_TRUE(t.ok()) << t.error().text();
    ASSERT_EQ(t.value().size(), 10u);
    // Byte 5 holds the direction in its top bit and the type in the other seven: 1 and 2 give
    // 0x82. The length is 6, two more than in the empty frame, for "ab". The checksum is left out
    // of this comparison.
    EXPECT_EQ(Bytes(t.value().begin(), t.value().begin() + 8), H("55 AA 00 06 09 82 61 62"));
}

TEST(UserQorvpp, EncodeDecodeRoundTrip) {
    UserQorvpp q;
    auto in = iotRecord(5, 42);
    in.Direct = 1;
    auto got = q.GoInputByte(encoded(in), 0);
    ASSERT_TRUE(got.ok()) << got.error().text();
    ASSERT_EQ(got.value().size(), 1u);
    const auto& u = got.value()[0];
    EXPECT_EQ(u.Seq, 5);
    EXPECT_EQ(u.Direct, 1);
    EXPECT_EQ(u.CmdType, 4);
    // The 55 AA mark and the length field itself are the four bytes not counted.
    EXPECT_EQ(u.Length, static_cast<int32_t>(encoded(in).size() - 4));
    EXPECT_NE(u.Crc16, 0);
    ASSERT_TRUE(u.QeiotCmd);
    EXPECT_EQ(u.QeiotCmd->did(), "dev-7");
    ASSERT_EQ(u.QeiotCmd->cmds_size(), 1);
    EXPECT_EQ(u.QeiotCmd->cmds(0).cid(), 42);
    EXPECT_EQ(u.QeiotCmd->cmds(0).pint(0), -3);
    EXPECT_EQ(u.QeiotCmd->cmds(0).pstr(0), "on");
    // The payload of a type 4 frame is delivered as QeiotCmd, and the text field stays empty.
    EXPECT_TRUE(u.Payload.empty());
    EXPECT_TRUE(q.Kept().empty());
}

TEST(UserQorvpp, RefusesWhatTheFrameCannotCarry) {
    UserQorvpp q;
    auto many = iotRecord(1, 1);
    // The record already holds one command, so 255 more make 256, one above what a frame takes;
    // removing one makes it fit.
    for (int i = 1; i < 256; ++i) many.QeiotCmd->add_cmds()->set_cid(i);
    ASSERT_EQ(many.QeiotCmd->cmds_size(), 256);
    EXPECT_FALSE(q.GoEncode(many).ok());
    many.QeiotCmd->mutable_cmds()->RemoveLast();
    EXPECT_TRUE(q.GoEncode(many).ok());

    struct Case {
        const char* what;
        Uqorvpp u;
    };
    // Each value is the first that no longer fits its place: 256 in one byte, 2 in one bit, 128 in
    // seven bits. A payload of 65532 plus 4 bytes for sequence, type and checksum makes 65536, one
    // more than the 16-bit length can hold.
    Uqorvpp seq, direct, type, big;
    seq.Seq = 256;
    direct.Direct = 2;
    type.CmdType = 128;
    big.Payload.assign(65532, 'x');
    for (const auto& c : {Case{"seq", seq}, Case{"direct", direct}, Case{"type", type}, Case{"payload", big}})
        EXPECT_FALSE(q.GoEncode(c.u).ok()) << c.what;
}

TEST(UserQorvpp, CutsFramesFromPiecesOfAnySize) {
    const Bytes a = encoded(iotRecord(1, 10));
    Uqorvpp text;
    text.Seq = 2;
    text.CmdType = 1;
    text.Payload = "plain";
    const Bytes b = encoded(text);
    const Bytes c = encoded(iotRecord(3, 30));
    const size_t half = c.size() / 2;

    struct Step {
        Bytes input;
        std::vector<int32_t> seqs;  // of the frames the step returns
        Bytes kept;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Bytes head(c.begin(), c.begin() + static_cast<long>(half));
    const Bytes tail(c.begin() + static_cast<long>(half), c.end());
    const std::vector<Case> cases = {
        {"one frame in one call", {{a, {1}, {}}}},
        {"a frame over two calls", {{head, {}, head}, {tail, {3}, {}}}},
        {"two frames and a half", {{cat({a, b, head}), {1, 2}, head}, {tail, {3}, {}}}},
        {"five bytes only kept", {{H("55 AA 00 05 01"), {}, H("55 AA 00 05 01")}}},
        {"byte by byte", [&] {
             std::vector<Step> steps;
             // Stops one byte short of the frame: until then every step returns nothing and keeps
             // all bytes so far. The last byte completes the frame and empties the kept bytes.
             for (size_t i = 0; i + 1 < a.size(); ++i)
                 steps.push_back({Bytes{a[i]}, {}, Bytes(a.begin(), a.begin() + static_cast<long>(i + 1))});
             steps.push_back({Bytes{a.back()}, {1}, {}});
             return steps;
         }()},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        UserQorvpp q;
        for (size_t i = 0; i < tc.steps.size(); ++i) {
            const auto& st = tc.steps[i];
            auto got = q.GoInputByte(st.input, 0);
            ASSERT_TRUE(got.ok()) << i << ": " << got.error().text();
            std::vector<int32_t> seqs;
            for (const auto& u : got.value()) seqs.push_back(u.Seq);
            EXPECT_EQ(seqs, st.seqs) << i;
            EXPECT_EQ(q.Kept(), st.kept) << i;
        }
    }
    UserQorvpp q;
    auto two = q.GoInputByte(cat({a, b}), 0);
    ASSERT_TRUE(two.ok());
    ASSERT_EQ(two.value().size(), 2u);
    // Type 1 carries plain text, so no QeiotCmd is created and the bytes go to Payload.
    EXPECT_FALSE(two.value()[1].QeiotCmd);
    EXPECT_EQ(two.value()[1].Payload, "plain");
}

TEST(UserQorvpp, BadInputLeavesTheKeptBytes) {
    const Bytes a = encoded(iotRecord(1, 10));
    // Five bytes are one short of the six at which a frame's start is examined. That is also why
    // 01 02 03 04 05 is kept without an error below and refused only when 06 arrives.
    const Bytes head(a.begin(), a.begin() + 5);
    Bytes rest(a.begin() + 5, a.end());
    Bytes badCrc = a;
    // Flips the last checksum byte and leaves the body intact, so the frame is still cut at the
    // right length and fails only in the check.
    badCrc.back() ^= 0xFF;
    Bytes restBadCrc = rest;
    restBadCrc.back() ^= 0xFF;
    struct Case {
        const char* name;
        Bytes kept;  // fed first, and what must stay kept
        Bytes input;
        const char* prefix;
    };
    // A good frame ahead of a bad one is not returned: one failure refuses the whole call,
    // including frames already cut from the same input.
    const std::vector<Case> cases = {
        {"six bad bytes", {}, H("01 02 03 04 05 06"), "qorvpp.QorvppSplit(b), fix header: 0102, not match"},
        {"a bad marker completed", H("01 02 03 04 05"), H("06"), "qorvpp.QorvppSplit(b), fix header: 0102, not match"},
        {"bad crc", {}, badCrc, "l.Unpack(cmdb), body: ["},
        {"bad crc on a kept head", head, restBadCrc, "l.Unpack(cmdb), body: ["},
        {"a good frame then a bad crc", {}, cat({a, badCrc}), "l.Unpack(cmdb), body: ["},
        {"a good frame then a bad marker", head, cat({rest, H("AA 55 00 00 00 00")}), "qorvpp.QorvppSplit(b), "},
        {"a frame too short for its own length", {}, H("55 AA 00 01 00 00"), "l.Unpack(cmdb), "},
        {"an IoT payload that does not read", {}, H("55 AA 00 05 01 04 FF 00 00"), "l.Unpack(cmdb), "},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        UserQorvpp q;
        // Where nothing is to be kept this feeds empty input, which must succeed and return no
        // frames.
        auto first = q.GoInputByte(tc.kept, 0);
        ASSERT_TRUE(first.ok()) << first.error().text();
        ASSERT_TRUE(first.value().empty());
        ASSERT_EQ(q.Kept(), tc.kept);
        auto got = q.GoInputByte(tc.input, 0);
        ASSERT_FALSE(got.ok());
        // rfind from position 0 is a starts-with test; what follows the prefix in the message is
        // left open.
        EXPECT_EQ(got.error().text().rfind(tc.prefix, 0), 0u) << got.error().text();
        EXPECT_EQ(q.Kept(), tc.kept);
        // The refused input is gone: the stream goes on from the kept bytes.
        if (tc.kept == head) {
            // In the bad marker case these bytes were already part of the refused input, and they
            // still have to be fed again to get the frame.
            auto resumed = q.GoInputByte(rest, 0);
            ASSERT_TRUE(resumed.ok()) << resumed.error().text();
            EXPECT_EQ(resumed.value().size(), 1u);
        }
    }
}

}  // namespace
}  // namespace pellwin::uauser
