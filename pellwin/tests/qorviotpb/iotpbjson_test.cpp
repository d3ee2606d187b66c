/*
 * Pins the JSON form of a record in both directions, together with the float and Base64 texts
 * inside it. Records are built in memory, packed where the counts have to be right, written with
 * IotpbToJson and compared as exact text, so key order and spacing count. One test makes the full
 * round trip, and a table of bad texts shows what IotpbFromJson refuses. The tests share no state.
 */
#include "iot/qorviotpb/iotpbjson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "iot/qorviotpb/base64.h"
#include "iot/qorviotpb/jsontext.h"
#include "support/hex.h"

namespace pellwin::qorviotpb {
namespace {

using testsupport::H;

TEST(IotpbJson, KeysOfTheRecordWithEmptyValuesLeftOut) {
    Iotpb p;
    p.Ver = 1;
    p.Did = "d1";
    p.Seq = 5;
    p.TimeStamp = 1000;
    BaseCmd c;
    c.Cid = 30501;
    c.Ints = {1, 2};
    p.Cmds = {c};
    // Packing fills IntCount, StrCount, ByteLength and Float32Count, shown below as 2, 0, 0 and 0.
    // These counts are written even at zero, while other empty fields, such as ans here, are left
    // out.
    ASSERT_TRUE(p.Pack().ok());
    EXPECT_EQ(IotpbToJson(p).value(),
              R"({"func_code":1,"did":"d1","seq":5,"time_stamp":1000,"cmds":[{"cid":30501,"IntCount":2,"ints":[1,2],)"
              R"("StrCount":0,"ByteLength":0,"Float32Count":0}]})");

    EXPECT_EQ(IotpbToJson(Iotpb{}).value(), "{}");

    Iotpb all;
    all.Ans = 1;
    all.RPCType = 1;
    all.Sdid = "s";
    BaseCmd d;
    d.Strs = {"a"};
    d.Bytes = H("01 02 03 04");
    d.Floats = {0.1f, 1e-7f, 1e21f, -2.5f, 0};
    all.Cmds = {d};
    ASSERT_TRUE(all.Pack().ok());
    EXPECT_EQ(IotpbToJson(all).value(),
              R"({"ans":1,"rpc_type":1,"sdid":"s","cmds":[{"IntCount":0,"StrCount":1,"strs":["a"],"ByteLength":4,)"
              R"("bytes":"AQIDBA==","Float32Count":5,"floats":[0.1,1e-7,1e+21,-2.5,0]}]})");
}

TEST(IotpbJson, TextsJsonCannotCarry) {
    Iotpb p;
    BaseCmd c;
    c.Floats = {std::numeric_limits<float>::quiet_NaN()};
    p.Cmds = {c};
    EXPECT_FALSE(IotpbToJson(p).ok());
    c.Floats = {std::numeric_limits<float>::infinity()};
    p.Cmds = {c};
    EXPECT_FALSE(IotpbToJson(p).ok());

    Iotpb bad;
    // The length 4 is explicit, and the literal is split after \xFF because a hex escape would
    // otherwise swallow the b. The stray byte 0xFF comes out as U+FFFD (EF BF BD), the control
    // byte 0x01 as an escape.
    bad.Did = std::string("a\xFF" "b\x01", 4);
    EXPECT_EQ(IotpbToJson(bad).value(), "{\"did\":\"a\xEF\xBF\xBD" "b\\u0001\"}");
}

TEST(IotpbJson, FloatTexts) {
    // Plain digits are used from 1e-6 up to below 1e21 and an exponent outside that range, so 1e-6
    // gives 0.000001 but 9.9e-7 keeps its exponent. 0.1f must give 0.1, not the longer digits of
    // its exact value.
    struct Row {
        float f;
        const char* text;
    } rows[] = {{0.1f, "0.1"},   {1e-6f, "0.000001"}, {9.9e-7f, "9.9e-7"}, {1e20f, "100000000000000000000"},
                {1e21f, "1e+21"}, {-3.25f, "-3.25"},   {0.0f, "0"},         {1e-38f, "1e-38"}};
    for (const Row& row : rows) EXPECT_EQ(FloatText(row.f).value_or("none"), row.text) << row.f;
}

TEST(IotpbJson, ReadsBackWhatItWrites) {
    Iotpb p;
    p.Ver = 3;
    p.Ans = 1;
    p.Did = "dev";
    // Above 2^53 a double no longer holds every integer, so this value and INT64_MAX below would
    // come back changed if the reader went through one.
    p.Seq = UINT64_MAX;
    p.TimeStamp = 1700000000000;
    BaseCmd c;
    c.Cid = 10008;
    c.Ints = {INT64_MIN, -1, INT64_MAX};
    c.Strs = {"ssid", "pass"};
    c.Bytes = H("00 01 FE FF");
    c.Floats = {0.1f, 1e-7f, 3.4028235e38f, -0.0f, 1.17549435e-38f};
    p.Cmds = {c, BaseCmd{}};
    ASSERT_TRUE(p.Pack().ok());
    auto back = IotpbFromJson(IotpbToJson(p).value());
    ASSERT_TRUE(back.ok()) << back.error().text();
    // The record's own lengths and command count are not in the JSON form;
    // packing sets them again.
    Iotpb again = back.value();
    EXPECT_EQ(again.DidLength, 0);
    EXPECT_EQ(again.Cmds.at(0).IntCount, 3);
    ASSERT_TRUE(again.Pack().ok());
    EXPECT_EQ(again, p);
}

TEST(IotpbJson, ReadingRules) {
    auto read = [](const char* json) { return IotpbFromJson(json); };
    EXPECT_EQ(read(R"({"DID":"x","Func_Code":2})").value().Did, "x");
    EXPECT_EQ(read(R"({"did":"exact","DID":"folded"})").value().Did, "folded");  // the later key wins
    EXPECT_EQ(read(R"({"unknown":[1,{"a":2}],"seq":7})").value().Seq, 7u);
    EXPECT_EQ(read(R"({"seq":null,"cmds":null,"did":null})").value(), Iotpb{});
    EXPECT_EQ(read("null").value(), Iotpb{});
    // A null inside a list still takes its place, as 0, and 1e-50, too small for a float, becomes
    // 0. The other end differs: 1e39 is refused in the table below.
    auto withNulls = read(R"({"cmds":[{"ints":[null,3],"floats":[1e-50]}]})");
    ASSERT_TRUE(withNulls.ok());
    EXPECT_EQ(withNulls.value().Cmds[0].Ints, (std::vector<int64_t>{0, 3}));
    EXPECT_EQ(withNulls.value().Cmds[0].Floats, std::vector<float>{0.0f});

    // Limits are tried one step outside: 256 for a uint8, 2147483648 for an int32. 1e3 is a whole
    // number, yet an integer field refuses the exponent.
    struct Row {
        const char* name;
        const char* json;
    } failures[] = {
        {"a string for a number", R"({"seq":"5"})"},
        {"a number for a string", R"({"did":5})"},
        {"uint8 out of range", R"({"func_code":256})"},
        {"negative unsigned", R"({"seq":-1})"},
        {"fraction for an integer", R"({"cmds":[{"cid":1.5}]})"},
        {"int32 out of range", R"({"cmds":[{"cid":2147483648}]})"},
        {"exponent for an integer", R"({"seq":1e3})"},
        {"float out of range", R"({"cmds":[{"floats":[1e39]}]})"},
        {"bad Base64", R"({"cmds":[{"bytes":"AQI"}]})"},
        {"Base64 with a stray character", R"({"cmds":[{"bytes":"AQ*D"}]})"},
        {"a list that is not an array", R"({"cmds":{}})"},
        {"a record that is not an object", R"([1])"},
        {"bool for a number", R"({"ans":true})"},
        {"broken text", R"({"seq":)"},
        {"trailing garbage", R"({} x)"},
        {"invalid UTF-8", "{\"did\":\"\xFF\"}"},
    };
    for (const Row& row : failures) EXPECT_FALSE(read(row.json).ok()) << row.name;

    // The deep value sits under a key the record does not know, so the nesting limit also holds
    // for values that are skipped.
    std::string deep(70, '[');
    deep += std::string(70, ']');
    auto tooDeep = read(("{\"x\":" + deep + "}").c_str());
    ASSERT_FALSE(tooDeep.ok());
    EXPECT_EQ(tooDeep.error().text(), "json: nesting deeper than 64");
}

TEST(IotpbJson, Base64BothWays) {
    EXPECT_EQ(Base64Encode(H("")), "");
    // FF splits into the six-bit groups 111111 and 110000, which are 63 and 48, or / and w; two =
    // signs fill the group of four.
    EXPECT_EQ(Base64Encode(H("FF")), "/w==");
    EXPECT_EQ(Base64Encode(H("FF EE")), "/+4=");
    EXPECT_EQ(Base64Decode("/w==").value(), H("FF"));
    EXPECT_EQ(Base64Decode("/+4=").value(), H("FF EE"));
    EXPECT_EQ(Base64Decode("AQID").value(), H("01 02 03"));
    EXPECT_FALSE(Base64Decode("A=Q=").has_value());
    EXPECT_FALSE(Base64Decode("AQ D").has_value());
    EXPECT_FALSE(Base64Decode("AQIDB").has_value());
}

}  // namespace
}  // namespace pellwin::qorviotpb
