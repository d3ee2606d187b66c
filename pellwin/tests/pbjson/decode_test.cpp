// Reading the JSON form: matching keys, kinds, ranges, Base64, lists and
// the depth limit.
#include "pbjson/decode.h"

#include <gtest/gtest.h>

#include "Echo.pb.h"
#include "base/common/common.pb.h"
#include "pbjson/encode.h"

namespace pellwin::pbjson {
namespace {

TEST(Decode, KeysMatchExactlyElseWithoutCase) {
    common::QeiotCmd c;
    ASSERT_TRUE(FromJson(R"({"CLASS_CODE":"cc","classCode":"skipped","did":"D","Seq":5,"unknown":{"a":[1]}})", c).ok());
    EXPECT_EQ(c.class_code(), "cc");
    EXPECT_EQ(c.did(), "D");
    EXPECT_EQ(c.seq(), 5);
}

TEST(Decode, NullReadsAsZero) {
    common::QeiotCmd c;
    ASSERT_TRUE(FromJson(R"({"seq":null,"did":null,"cmds":null,"sdid_bitmap":null,"ans":null})", c).ok());
    EXPECT_EQ(c.ByteSizeLong(), 0u);
    Echo::Req r;
    ASSERT_TRUE(FromJson(R"({"nat":null,"list":[1,null,3]})", r).ok());
    EXPECT_FALSE(r.has_nat());
    ASSERT_EQ(r.list_size(), 3);
    EXPECT_EQ(r.list(1), 0);
}

struct BadRow {
    const char* name;
    const char* json;
};

class Refused : public ::testing::TestWithParam<BadRow> {};

TEST_P(Refused, FailsTheWholeDecode) {
    common::QeiotCmd c;
    auto st = FromJson(GetParam().json, c);
    EXPECT_FALSE(st.ok()) << GetParam().json;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Refused,
    ::testing::Values(BadRow{"SeqAsText", R"({"seq":"5"})"}, BadRow{"FractionForInt32", R"({"seq":1.5})"},
                      BadRow{"IntegralDoubleForInt32", R"({"seq":1.0})"},
                      BadRow{"Int32Overflow", R"({"seq":2147483648})"},
                      BadRow{"Int32Underflow", R"({"seq":-2147483649})"},
                      BadRow{"Int64Overflow", R"({"timestamp":9223372036854775808})"},
                      BadRow{"BadBase64", R"({"sdid_bitmap":"A==="})"},
                      BadRow{"UnpaddedBase64", R"({"sdid_bitmap":"AAE"})"},
                      BadRow{"BoolFromNumber", R"({"ans":1})"}, BadRow{"ListFromObject", R"({"cmds":{}})"},
                      BadRow{"RecordFromArray", R"({"cmds":[[]]})"}, BadRow{"FloatOutOfRange",
                                                                             R"({"cmds":[{"pfloat":[1e39]}]})"},
                      BadRow{"TextForInt32InALaterKey", R"({"cmds":[{"cid":1}],"x":0,"t":"1"})"},
                      BadRow{"NotAnObject", R"([1])"}, BadRow{"TrailingGarbage", R"({} x)"},
                      BadRow{"InvalidUtf8", "{\"did\":\"\xff\"}"}, BadRow{"Empty", ""},
                      BadRow{"LoneSurrogateEscape", R"({"did":"a\udc00"})"},
                      BadRow{"LoneSurrogateInAList", R"({"cmds":[{"pstr":["\ude00"]}]})"},
                      BadRow{"NaNLiteral", R"({"cmds":[{"pfloat":[NaN]}]})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Decode, UnsignedFieldsRefuseNegatives) {
    common::DataPointDefine d;
    EXPECT_FALSE(FromJson(R"({"dp_id":-1})", d).ok());
    ASSERT_TRUE(FromJson(R"({"dp_id":4294967295})", d).ok());
    EXPECT_EQ(d.dp_id(), 4294967295u);
    EXPECT_FALSE(FromJson(R"({"dp_id":4294967296})", d).ok());
}

TEST(Decode, Base64BothWays) {
    common::BaseCmd b;
    b.set_pbs(std::string("\x00\xff\x10", 3));
    auto j = ToJson(b).value();
    common::BaseCmd back;
    ASSERT_TRUE(FromJson(j, back).ok());
    EXPECT_EQ(back.pbs(), b.pbs());
}

TEST(Decode, ATimetaskList) {
    std::vector<common::Timetask> plan;
    ASSERT_TRUE(FromJsonArray("[]", plan).ok());
    EXPECT_TRUE(plan.empty());
    ASSERT_TRUE(FromJsonArray(R"([{"days":[1,3],"time":[{"end_sec":86399}]},{}])", plan).ok());
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[0].time(0).end_sec(), 86399);
    EXPECT_FALSE(FromJsonArray(R"({"days":[1]})", plan).ok());
    EXPECT_FALSE(FromJsonArray(R"([1])", plan).ok());
    EXPECT_FALSE(FromJsonArray("not json", plan).ok());
}

TEST(Decode, NestingDeeperThan64Fails) {
    auto nested = [](int depth) {
        // {"x": [[...]]} with `depth` levels in all.
        std::string s = R"({"x":)";
        for (int i = 1; i < depth; ++i) s += '[';
        for (int i = 1; i < depth; ++i) s += ']';
        return s + "}";
    };
    common::QeiotCmd c;
    EXPECT_TRUE(FromJson(nested(64), c).ok());
    auto st = FromJson(nested(65), c);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().text(), "json: nesting deeper than 64");
    EXPECT_FALSE(FromJson(std::string(100000, '['), c).ok());
}

TEST(Decode, RoundTripOfEveryKind) {
    common::QeiotCmd c;
    c.set_t(1);
    c.set_did("D\u00e9");
    c.set_sdid_bitmap("\x01\x02");
    c.set_class_code("cc");
    auto* b = c.add_cmds();
    b->set_cid(-4);
    b->add_pint(INT64_MIN);
    b->add_pfloat(0.1f);
    b->add_pstr("<>");
    b->set_pbs("z");
    c.set_seq(INT32_MAX);
    c.set_timestamp(INT64_MAX);
    c.set_ans(true);
    auto j = ToJson(c).value();
    common::QeiotCmd back;
    ASSERT_TRUE(FromJson(j, back).ok()) << j;
    EXPECT_EQ(back.SerializeAsString(), c.SerializeAsString());
    Echo::Req all;
    all.set_ratio(2.5f);
    all.mutable_nat()->set_local_port(9);
    Echo::Req allBack;
    ASSERT_TRUE(FromJson(ToJson(all).value(), allBack).ok());
    EXPECT_EQ(allBack.SerializeAsString(), all.SerializeAsString());
}

}  // namespace
}  // namespace pellwin::pbjson
