// Reading the JSON form: matching keys, kinds, ranges, Base64, lists and
// the depth limit.
#include "pbjson/decode.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "Echo.pb.h"
#include "base/common/common.pb.h"
#include "pbjson/encode.h"

namespace pellwin::pbjson {
namespace {

// CLASS_CODE differs from class_code in case alone and so matches; classCode lacks the underscore,
// counts as unknown and must not overwrite "cc". An unknown key is skipped together with its whole
// value, here an object holding a list.
TEST(Decode, KeysMatchExactlyElseWithoutCase) {
    common::QeiotCmd c;
    ASSERT_TRUE(FromJson(R"({"CLASS_CODE":"cc","classCode":"skipped","did":"D","Seq":5,"unknown":{"a":[1]}})", c).ok());
    EXPECT_EQ(c.class_code(), "cc");
    EXPECT_EQ(c.did(), "D");
    EXPECT_EQ(c.seq(), 5);
}

// A null number, text, list, bytes or bool leaves nothing to serialize, hence the size of 0. A
// null record stays absent rather than becoming an empty one. Inside a list a null keeps its
// place, so [1,null,3] reads as 1, 0, 3 and later elements do not shift.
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

// On the record itself null and {} read alike, so the notes are the one place where the difference
// survives.
TEST(Decode, NullRecordsInAListAreNotedAndReadAsEmpty) {
    common::Timetask t;
    DecodeNotes notes;
    ASSERT_TRUE(FromJson(R"({"time":[null,{},{"start_sec":5}],"days":[1]})", t, notes).ok());
    ASSERT_EQ(t.time_size(), 3);
    // The notes hold addresses of elements inside t, not indexes, so they mean something only
    // while t keeps those elements. With [null,{},{"start_sec":5}] the set is exactly the address
    // of element 0.
    EXPECT_EQ(notes.nullEntries, std::set<const google::protobuf::Message*>{&t.time(0)})
        << "{} is a record with nothing set, not a null";
    // The record is as without notes, on the wire too.
    common::Timetask plain;
    ASSERT_TRUE(FromJson(R"({"time":[null,{},{"start_sec":5}],"days":[1]})", plain).ok());
    EXPECT_EQ(t.SerializeAsString(), plain.SerializeAsString());
    // The same notes object is passed again on purpose: the address noted by the first decode has
    // to be gone, although this text contains no null.
    ASSERT_TRUE(FromJson(R"({"time":[{}]})", t, notes).ok());
    EXPECT_TRUE(notes.nullEntries.empty()) << "each decode starts its notes afresh";
}

// The name becomes the suffix of the generated test's name, so it must be unique among the rows
// and made of characters that gtest accepts there.
struct BadRow {
    const char* name;
    const char* json;
};

class Refused : public ::testing::TestWithParam<BadRow> {};

// Only the refusal is checked. What the record holds after a failed decode is left open, so
// callers should not read it.
TEST_P(Refused, FailsTheWholeDecode) {
    common::QeiotCmd c;
    auto st = FromJson(GetParam().json, c);
    EXPECT_FALSE(st.ok()) << GetParam().json;
}

// Several rows sit one step past a limit: 2147483648 is INT32_MAX + 1, and 9223372036854775808 is
// INT64_MAX + 1. 1.0 is refused for an int32 because of how it is written, not for its value. 1e39
// fits a double but not a float. "A===" has one Base64 digit, 6 bits, too few for a byte, and
// "AAE" lacks its padding. In TextForInt32InALaterKey the good list and the unknown key come
// first, so an error in the last key must still fail the whole text.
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

// 4294967295 is 2^32 - 1, the largest uint32, and it lies past INT32_MAX, so the value cannot be
// read through a signed 32-bit type. One more is refused instead of wrapping to 0.
TEST(Decode, UnsignedFieldsRefuseNegatives) {
    common::DataPointDefine d;
    EXPECT_FALSE(FromJson(R"({"dp_id":-1})", d).ok());
    ASSERT_TRUE(FromJson(R"({"dp_id":4294967295})", d).ok());
    EXPECT_EQ(d.dp_id(), 4294967295u);
    EXPECT_FALSE(FromJson(R"({"dp_id":4294967296})", d).ok());
}

// Number literals into each number kind of field: the exact value read, or
// a refusal of the whole decode. long double holds every 64-bit integer and
// every double exactly, so one column serves all kinds.
struct NumberRow {
    const char* name;
    // A field name of Echo::Numbers, used both as the JSON key and for the lookup by reflection.
    const char* key;
    // Goes into the JSON text as it stands, so a row that wants a quoted number brings its own
    // quotes.
    const char* literal;
    // Empty when the decode has to fail.
    std::optional<long double> want;
};

class Numbers : public ::testing::TestWithParam<NumberRow> {};

// Reads a field by name through reflection and widens it to long double. The getter has to match
// the field's C++ type, since protobuf aborts on a mismatch; double is the default case. The name
// must exist in the message, because FindFieldByName gives null for an unknown one and the switch
// dereferences it.
long double fieldValue(const Echo::Numbers& m, const std::string& key) {
    const auto* f = m.GetDescriptor()->FindFieldByName(key);
    const auto* r = m.GetReflection();
    switch (f->cpp_type()) {
    case google::protobuf::FieldDescriptor::CPPTYPE_INT32: return r->GetInt32(m, f);
    case google::protobuf::FieldDescriptor::CPPTYPE_INT64: return r->GetInt64(m, f);
    case google::protobuf::FieldDescriptor::CPPTYPE_UINT32: return r->GetUInt32(m, f);
    case google::protobuf::FieldDescriptor::CPPTYPE_UINT64: return r->GetUInt64(m, f);
    case google::protobuf::FieldDescriptor::CPPTYPE_FLOAT: return r->GetFloat(m, f);
    default: return r->GetDouble(m, f);
    }
}

TEST_P(Numbers, ReadExactlyOrRefused) {
    const NumberRow& row = GetParam();
    // The row with key i32 and literal 1e2 gives {"i32":1e2}.
    const std::string json = std::string("{\"") + row.key + "\":" + row.literal + "}";
    Echo::Numbers m;
    auto st = FromJson(json, m);
    // A refused row ends here, as there is no value to compare.
    if (!row.want) {
        EXPECT_FALSE(st.ok()) << json;
        return;
    }
    ASSERT_TRUE(st.ok()) << json << ": " << st.error().text();
    const long double got = fieldValue(m, row.key);
    EXPECT_EQ(got, *row.want) << json;
    // -0.0 == 0.0 is true, so the comparison above cannot see a lost or invented minus sign; the
    // sign bit is compared on its own.
    EXPECT_EQ(std::signbit(got), std::signbit(*row.want)) << json;
}

// An optional without a value, which gives the refusing rows a readable word.
constexpr std::optional<long double> kRefused;

// For integer fields the spelling decides: 0e60 and 1e2 have whole values, yet their exponents
// make them refused, as does the fraction in -0.0. Doubles take integer literals and round them:
// 9223372036854775807 reads as 9223372036854775808, the nearest double. The two ends of the double
// range differ: 2e308 is too big and fails, while 1e-400 is too small and becomes 0, with -1e-400
// keeping its sign as -0.
INSTANTIATE_TEST_SUITE_P(
    Rows, Numbers,
    ::testing::Values(
        NumberRow{"ZeroE60IntoInt32", "i32", "0e60", kRefused}, NumberRow{"ZeroE60IntoInt64", "i64", "0e60", kRefused},
        NumberRow{"ZeroE60IntoUint64", "u64", "0e60", kRefused}, NumberRow{"ZeroE60IntoFloat", "f32", "0e60", 0.0L},
        NumberRow{"ZeroE60IntoDouble", "f64", "0e60", 0.0L},
        NumberRow{"ZeroFractionE60IntoDouble", "f64", "0.000e+60", 0.0L},
        NumberRow{"TenMillionthIntoInt64", "i64", "1e-7", kRefused},
        NumberRow{"TenMillionthIntoFloat", "f32", "1e-7", static_cast<long double>(1e-7f)},
        NumberRow{"TenMillionthIntoDouble", "f64", "1e-7", static_cast<long double>(1e-7)},
        NumberRow{"HundredAsExponentIntoInt32", "i32", "1e2", kRefused},
        // An integer literal: its zero carries no sign.
        NumberRow{"MinusZeroIntoInt32", "i32", "-0", 0.0L}, NumberRow{"MinusZeroIntoInt64", "i64", "-0", 0.0L},
        NumberRow{"MinusZeroIntoUint32", "u32", "-0", 0.0L}, NumberRow{"MinusZeroIntoUint64", "u64", "-0", 0.0L},
        NumberRow{"MinusZeroIntoDouble", "f64", "-0", 0.0L},
        NumberRow{"MinusZeroFractionIntoInt32", "i32", "-0.0", kRefused},
        NumberRow{"MinusZeroFractionIntoDouble", "f64", "-0.0", -0.0L},
        NumberRow{"Int64MaxIntoInt64", "i64", "9223372036854775807", 9223372036854775807.0L},
        NumberRow{"Int64MaxIntoUint64", "u64", "9223372036854775807", 9223372036854775807.0L},
        NumberRow{"Int64MaxIntoInt32", "i32", "9223372036854775807", kRefused},
        NumberRow{"Int64MaxIntoDouble", "f64", "9223372036854775807", 9223372036854775808.0L},
        NumberRow{"Int64MinIntoInt64", "i64", "-9223372036854775808", -9223372036854775808.0L},
        NumberRow{"Int64MinIntoUint64", "u64", "-9223372036854775808", kRefused},
        NumberRow{"BelowInt64MinIntoInt64", "i64", "-9223372036854775809", kRefused},
        NumberRow{"TwoTo64IntoInt64", "i64", "18446744073709551616", kRefused},
        NumberRow{"TwoTo64IntoUint64", "u64", "18446744073709551616", kRefused},
        NumberRow{"TwoTo64IntoDouble", "f64", "18446744073709551616", 18446744073709551616.0L},
        NumberRow{"Uint64MaxIntoUint64", "u64", "18446744073709551615", 18446744073709551615.0L},
        NumberRow{"Uint64MaxIntoInt64", "i64", "18446744073709551615", kRefused},
        NumberRow{"Uint32MaxIntoUint32", "u32", "4294967295", 4294967295.0L},
        NumberRow{"MinusOneIntoUint32", "u32", "-1", kRefused},
        NumberRow{"OneAndAHalfIntoInt32", "i32", "1.5", kRefused},
        NumberRow{"OneAndAHalfIntoInt64", "i64", "1.5", kRefused},
        NumberRow{"OneAndAHalfIntoUint64", "u64", "1.5", kRefused},
        NumberRow{"OneAndAHalfIntoFloat", "f32", "1.5", 1.5L}, NumberRow{"OneAndAHalfIntoDouble", "f64", "1.5", 1.5L},
        NumberRow{"QuotedIntoInt64", "i64", R"("5")", kRefused},
        NumberRow{"QuotedIntoDouble", "f64", R"("1.5")", kRefused},
        NumberRow{"DoubleMaxIntoDouble", "f64", "1.7976931348623157e308", static_cast<long double>(DBL_MAX)},
        NumberRow{"PastDoubleMaxIntoDouble", "f64", "2e308", kRefused},
        NumberRow{"FarPastDoubleMaxIntoDouble", "f64", "1e309", kRefused},
        NumberRow{"SmallestSubnormalIntoDouble", "f64", "5e-324", static_cast<long double>(4.9406564584124654e-324)},
        NumberRow{"BelowSubnormalIntoDouble", "f64", "1e-400", 0.0L},
        NumberRow{"MinusBelowSubnormalIntoDouble", "f64", "-1e-400", -0.0L},
        NumberRow{"PastFloatMaxIntoFloat", "f32", "1e39", kRefused},
        NumberRow{"ManyDigitsIntoDouble", "f64", "0.1000000000000000055511151231257827021181583404541015625",
                  static_cast<long double>(0.1)}),
    [](const auto& info) { return std::string(info.param.name); });

// 2e308 and 1e309 both lie past DBL_MAX, about 1.8e308, the first with the same power of ten and
// the second with a larger one. Both must end in one message, so a caller sees no difference
// between them.
TEST(Decode, NumbersPastADoubleFailAlike) {
    Echo::Numbers m;
    auto past = FromJson(R"({"f64":2e308})", m);
    auto farPast = FromJson(R"({"f64":1e309})", m);
    ASSERT_FALSE(past.ok());
    ASSERT_FALSE(farPast.ok());
    // The offset is where the number starts: the text {"f64": before it is 7 characters long.
    EXPECT_EQ(past.error().text(), "json: Number too big to be stored in double. at offset 7");
    EXPECT_EQ(farPast.error().text(), past.error().text());
}

TEST(Decode, Base64BothWays) {
    common::BaseCmd b;
    // The explicit length is needed, since the first byte is a zero and would end a C string at
    // once. The three bytes 00 ff 10 become "AP8Q", a full group without padding.
    b.set_pbs(std::string("\x00\xff\x10", 3));
    auto j = ToJson(b).value();
    common::BaseCmd back;
    ASSERT_TRUE(FromJson(j, back).ok());
    EXPECT_EQ(back.pbs(), b.pbs());
}

// The top level must be a list and its elements must be objects: a bare object is refused even
// though it would be a valid Timetask, and so is [1]. An empty object in the list still counts as
// an element, which gives the size of 2.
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

// The limit counts objects and lists together. The key x is unknown to QeiotCmd, so this also
// shows that a value which is merely skipped is held to the limit.
TEST(Decode, NestingDeeperThan64Fails) {
    auto nested = [](int depth) {
        // {"x": [[...]]} with `depth` levels in all.
        std::string s = R"({"x":)";
        // Starts at 1 because the outer object is the first level: depth 2 gives {"x":[]}, and
        // depth 64 gives 63 brackets on each side.
        for (int i = 1; i < depth; ++i) s += '[';
        for (int i = 1; i < depth; ++i) s += ']';
        return s + "}";
    };
    common::QeiotCmd c;
    EXPECT_TRUE(FromJson(nested(64), c).ok());
    auto st = FromJson(nested(65), c);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().text(), "json: nesting deeper than 64");
    // The brackets are never closed, so this text is both far too deep and malformed. The decode
    // has to return an error here rather than recurse 100000 levels and run out of stack.
    EXPECT_FALSE(FromJson(std::string(100000, '['), c).ok());
}

// Both records are compared by their serialized bytes, which covers the fields that were set as
// well as any the decode might have set in addition.
TEST(Decode, RoundTripOfEveryKind) {
    common::QeiotCmd c;
    c.set_t(1);
    c.set_did("D\u00e9");
    c.set_sdid_bitmap("\x01\x02");
    c.set_class_code("cc");
    auto* b = c.add_cmds();
    b->set_cid(-4);
    // INT64_MIN, and INT64_MAX below, only survive if integers are not read through a double,
    // which is exact just up to 2^53.
    b->add_pint(INT64_MIN);
    // 0.1f has no exact decimal of that length; the short text written for it must read back to
    // the same float.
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
    // This type writes its unset fields too, as null, 0, "" or false. Reading those back must
    // leave the fields unset, or the bytes would differ.
    Echo::Req all;
    all.set_ratio(2.5f);
    all.mutable_nat()->set_local_port(9);
    Echo::Req allBack;
    ASSERT_TRUE(FromJson(ToJson(all).value(), allBack).ok());
    EXPECT_EQ(allBack.SerializeAsString(), all.SerializeAsString());
}

}  // namespace
}  // namespace pellwin::pbjson
