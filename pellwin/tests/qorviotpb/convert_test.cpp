/*
 * Converts records between the protobuf QeiotCmd and Iotpb in both directions, through the copying
 * and the moving overloads. One filled message and one set of expectations serve both overloads
 * towards Iotpb. The way back loses the upper half of the sequence number. Two tests go on to the
 * packed bytes, so a field that converts wrongly also shows on the wire.
 */
#include "iot/qorviotpb/convert.h"

#include <gtest/gtest.h>

#include "support/hex.h"

namespace pellwin::qorviotpb {
namespace {

using testsupport::H;

::common::QeiotCmd fullQeiot() {
    ::common::QeiotCmd q;
    q.set_t(1);
    q.set_ans(true);
    q.set_did("d1");
    q.set_sdid("s9");
    q.set_seq(-2);
    q.set_timestamp(1700000000123);
    // The bitmap and class code have nothing to match in expectFullIotpb; the opposite conversion
    // leaves both empty.
    q.set_sdid_bitmap("\x01\x02");
    q.set_class_code("cc");
    auto* c = q.add_cmds();
    c->set_cid(30501);
    c->add_pint(1);
    c->add_pint(-1);
    c->add_pstr("on");
    // The length is given because a plain literal would end at its leading zero byte and yield an
    // empty string.
    c->set_pbs(std::string("\x00\xff", 2));
    c->add_pfloat(2.5f);
    q.add_cmds()->set_cid(7);
    return q;
}

void expectFullIotpb(const Iotpb& p) {
    EXPECT_EQ(p.Ver, 1);
    EXPECT_EQ(p.Ans, 1);
    EXPECT_EQ(p.RPCType, 1);
    EXPECT_EQ(p.Did, "d1");
    EXPECT_EQ(p.Sdid, "s9");
    // The signed 32-bit -2 becomes 0xFFFFFFFFFFFFFFFE, not 0x00000000FFFFFFFE.
    EXPECT_EQ(p.Seq, static_cast<uint64_t>(-2));  // sign-extended
    EXPECT_EQ(p.TimeStamp, 1700000000123u);
    ASSERT_EQ(p.Cmds.size(), 2u);
    EXPECT_EQ(p.Cmds[0].Cid, 30501);
    EXPECT_EQ(p.Cmds[0].Ints, (std::vector<int64_t>{1, -1}));
    EXPECT_EQ(p.Cmds[0].Strs, (std::vector<std::string>{"on"}));
    EXPECT_EQ(p.Cmds[0].Bytes, H("00 FF"));
    EXPECT_EQ(p.Cmds[0].Floats, (std::vector<float>{2.5f}));
    EXPECT_EQ(p.Cmds[1].Cid, 7);
    // Counts are filled in by packing, not by the conversion.
    EXPECT_EQ(p.CmdCount, 0);
    EXPECT_EQ(p.Cmds[0].IntCount, 0);
}

TEST(Convert, ToIotpbCopiesOrMovesEveryCarriedField) {
    ::common::QeiotCmd q = fullQeiot();
    expectFullIotpb(ConvertToIotPB(q));
    EXPECT_EQ(q.cmds(0).pstr(0), "on");  // the copying form leaves the source
    // The moving form comes last, since q may be emptied by it.
    expectFullIotpb(ConvertToIotPB(std::move(q)));
}

TEST(Convert, AnAnswerOfKindOnePacksToHead07) {
    ::common::QeiotCmd q;
    q.set_ans(true);
    q.set_t(1);
    auto packed = ConvertToIotPB(q).Pack();
    ASSERT_TRUE(packed.ok());
    // Version 1 contributes 4 and the answer and kind bits 3. The message sets no version, so the
    // conversion supplies it.
    EXPECT_EQ(packed.value()[0], 0x07);
}

TEST(Convert, ToQeiotCmdTakesTheLow32BitsOfSeqAndLeavesBitmapAndClassEmpty) {
    Iotpb p;
    p.Ver = 1;
    p.Ans = 1;
    p.RPCType = 1;
    p.Did = "d1";
    p.Sdid = "s";
    // The value needs 33 bits. Its low half, 0x80000001, reads as -2147483647 once signed.
    p.Seq = 0x1'8000'0001ull;
    p.TimeStamp = 1000;
    BaseCmd c;
    c.Cid = 30501;
    c.Ints = {1, 2};
    c.Strs = {"x", ""};
    c.Bytes = H("01 02 03");
    c.Floats = {-0.5f};
    p.Cmds.push_back(c);

    for (bool move : {false, true}) {
        // A new copy for each pass keeps p whole for the comparison after the copying form.
        Iotpb src = p;
        ::common::QeiotCmd q = move ? ConvertToQeiotCmd(std::move(src)) : ConvertToQeiotCmd(src);
        EXPECT_EQ(q.t(), 1);
        EXPECT_TRUE(q.ans());
        EXPECT_EQ(q.did(), "d1");
        EXPECT_EQ(q.sdid(), "s");
        EXPECT_EQ(q.seq(), static_cast<int32_t>(0x80000001u));
        EXPECT_EQ(q.timestamp(), 1000);
        EXPECT_TRUE(q.sdid_bitmap().empty());
        EXPECT_TRUE(q.class_code().empty());
        ASSERT_EQ(q.cmds_size(), 1);
        EXPECT_EQ(q.cmds(0).cid(), 30501);
        EXPECT_EQ(std::vector<int64_t>(q.cmds(0).pint().begin(), q.cmds(0).pint().end()), c.Ints);
        ASSERT_EQ(q.cmds(0).pstr_size(), 2);
        EXPECT_EQ(q.cmds(0).pstr(0), "x");
        EXPECT_EQ(q.cmds(0).pbs(), "\x01\x02\x03");
        ASSERT_EQ(q.cmds(0).pfloat_size(), 1);
        EXPECT_EQ(q.cmds(0).pfloat(0), -0.5f);
        if (!move) {
            EXPECT_EQ(src, p);
        }
    }
}

TEST(Convert, TheWorkedExampleSurvivesBothWays) {
    Iotpb p;
    ASSERT_TRUE(p.Unpack(H("04 02 64 31 00 05 E8 07 01 A5 EE 01 02 01 02 00 00 00")).ok());
    // Sequence 5 fits in 32 bits, so nothing is lost on the way through QeiotCmd and the bytes
    // must match exactly.
    Iotpb back = ConvertToIotPB(ConvertToQeiotCmd(p));
    auto packed = back.Pack();
    ASSERT_TRUE(packed.ok());
    EXPECT_EQ(packed.value(), H("04 02 64 31 00 05 E8 07 01 A5 EE 01 02 01 02 00 00 00"));
}

}  // namespace
}  // namespace pellwin::qorviotpb
