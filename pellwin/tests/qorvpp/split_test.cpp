#include "qorvpp/split.h"

#include <gtest/gtest.h>

#include "support/hex.h"

namespace pellwin::qorvpp {
namespace {

using testsupport::H;

Bytes cat(Bytes a, const Bytes& b) {
    Append(a, b);
    return a;
}

Bytes didFrame(uint8_t seq, const Bytes& payload) {
    Qorvpp q;
    return q.PackDid(seq, payload).value();
}

TEST(QorvppSplit, CutsTheFirstFrame) {
    Bytes frame = didFrame(1, ToBytes("abc"));
    struct Row {
        const char* name;
        Bytes buf;
        Bytes frame;
        Bytes rest;
    } rows[] = {
        {"five bytes of anything", H("01 02 03 04 05"), H(""), H("01 02 03 04 05")},
        {"exactly one frame", frame, frame, H("")},
        {"a frame and three bytes", cat(frame, H("55 AA 00")), frame, H("55 AA 00")},
        {"an incomplete frame", Bytes(frame.begin(), frame.end() - 1), H(""), Bytes(frame.begin(), frame.end() - 1)},
        {"two frames", cat(frame, frame), frame, frame},
    };
    for (const Row& row : rows) {
        auto got = QorvppSplit(row.buf);
        ASSERT_TRUE(got.ok()) << row.name;
        EXPECT_EQ(got.value().frame, row.frame) << row.name;
        EXPECT_EQ(got.value().rest, row.rest) << row.name;
    }
    auto bad = QorvppSplit(H("01 02 03 04 05 06"));
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().text(), "fix header: 0102, not match");
}

TEST(QorvppSplit, StreamFedAByteAtATime) {
    Qorvpp typed;
    typed.CmdType = kCmdTypeIotpb;
    typed.QorvIotpb = std::make_shared<qorviotpb::Iotpb>();
    typed.QorvIotpb->Seq = 77;
    typed.QorvIotpb->Cmds.resize(1);
    Bytes frames[] = {didFrame(1, ToBytes("abc")), didFrame(2, Bytes{}), typed.Pack().value(),
                      didFrame(4, Bytes(300, 0x11)), didFrame(5, ToBytes("z"))};
    Bytes stream;
    for (const Bytes& f : frames) Append(stream, f);

    SplitStream splitter;
    std::vector<uint8_t> seqs;
    uint64_t commandSeq = 0;
    for (uint8_t b : stream) {
        auto st = splitter.Feed(&b, 1, [&](Qorvpp& frame, const Status& unpacked) {
            ASSERT_TRUE(unpacked.ok()) << unpacked.error().text();
            seqs.push_back(frame.Seq);
            if (frame.QorvIotpb) commandSeq = frame.QorvIotpb->Seq;
        });
        ASSERT_TRUE(st.ok());
    }
    EXPECT_EQ(seqs, (std::vector<uint8_t>{1, 2, 0, 4, 5}));
    EXPECT_EQ(commandSeq, 77u);
    EXPECT_EQ(splitter.Pending(), 0u);

    // All at once, with a broken frame in the middle: it is reported, the rest goes on.
    Bytes broken = didFrame(3, ToBytes("xy"));
    broken.back() ^= 0xFF;
    Bytes mixed = cat(cat(frames[0], broken), frames[4]);
    SplitStream again;
    int good = 0, bad = 0;
    ASSERT_TRUE(again.Feed(mixed.data(), mixed.size(), [&](Qorvpp&, const Status& st) { (st.ok() ? good : bad)++; })
                    .ok());
    EXPECT_EQ(good, 2);
    EXPECT_EQ(bad, 1);

    // A wrong marker loses the stream and what it held.
    SplitStream lost;
    Bytes junk = cat(H("00 00"), frames[0]);
    EXPECT_FALSE(lost.Feed(junk.data(), junk.size(), [](Qorvpp&, const Status&) { FAIL(); }).ok());
    EXPECT_EQ(lost.Pending(), 0u);
}

}  // namespace
}  // namespace pellwin::qorvpp
