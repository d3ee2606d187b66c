/*
 * Pins which key names count as secret and how RedactJson rewrites a document around them. Names
 * match in full and without regard to case, and the value of a matching key is replaced by
 * "[redacted]" whatever its type. Text that is not valid JSON is refused with false instead of
 * being passed on.
 */
#include "logs/redact.h"

#include <gtest/gtest.h>

#include <string>

namespace pellwin::logs {
namespace {

TEST(Redact, SecretNamesAnyCase) {
    for (const char* k : {"pass", "PASSWORD", "User_Pass", "seelog_pass", "signkey", "did_signkey", "sign_key",
                          "session_key", "access_signkey", "access_token", "client_seckey", "access_keysecret",
                          "security_token", "dec_key", "private_config", "pwd", "PWD", "lsign", "LSign", "ssid_pwd", "SSID_Pwd", "slat_signkey", "Slat_SignKey",
                          "access_secret", "AccessKey", "accesskey", "record_key", "Record_Key", "lslat", "LSLAT",
                          "mjpeg_link", "MJPEG_Link"})
        EXPECT_TRUE(IsSecretKey(k)) << k;
    for (const char* k : {"refresh_token", "Refresh_Token", "client_signkey", "CLIENT_SIGNKEY"})
        EXPECT_TRUE(IsSecretKey(k)) << k;
    // Near misses: a secret name inside a longer one, as in passport or pwds, or a part of one, as
    // in token or sign, does not match.
    for (const char* k : {"passport", "user", "token", "key", "pwds", "sign", "record", "flv_link", "rtmp_link", "lsla", ""}) EXPECT_FALSE(IsSecretKey(k)) << k;
}

TEST(Redact, JsonAtAnyDepth) {
    std::string out;
    // The object under Password is replaced as a whole, so nothing nested in it survives, while
    // the array under "a" is searched.
    ASSERT_TRUE(RedactJson(R"({"a":{"b":[{"signkey":"s1"},{"x":1}]},"Password":{"deep":true},"ok":"v"})", out));
    EXPECT_EQ(out, R"({"a":{"b":[{"signkey":"[redacted]"},{"x":1}]},"Password":"[redacted]","ok":"v"})");
    // Among the refused texts are a trailing comma, text after the end, a raw control character in
    // a string and a number with a leading zero.
    for (const char* bad : {"{broken", R"({"a":1} trailing)", "", "[1,]", R"({"a" 1})", "{\"a\":\"\x01\"}", "01", "[tru]"})
        EXPECT_FALSE(RedactJson(bad, out)) << bad;
    // Whitespace between tokens goes, so a pretty document stays on one line.
    ASSERT_TRUE(RedactJson("{\n  \"a\" : [ 1 , -2.5e3 , true , null ],\n  \"pass\" : [1, {\"x\": 2}]\n}", out));
    EXPECT_EQ(out, R"({"a":[1,-2.5e3,true,null],"pass":"[redacted]"})");
    // Escaped key letters are still recognised; invalid UTF-8 becomes U+FFFD.
    ASSERT_TRUE(RedactJson("{\"pass\\u0077ord\":\"x\",\"t\":\"a\xff" "b\"}", out));
    EXPECT_EQ(out, R"({"pass\u0077ord":"[redacted]","t":"a\ufffdb"})");
    // Any depth, without recursion.
    std::string deep = std::string(100000, '[') + R"({"signkey":"s"})" + std::string(100000, ']');
    ASSERT_TRUE(RedactJson(deep, out));
    // The quotes are part of the search because a bare s also occurs in signkey.
    EXPECT_EQ(out.find("\"s\""), std::string::npos);
    EXPECT_NE(out.find(R"("signkey":"[redacted]")"), std::string::npos);
}

}  // namespace
}  // namespace pellwin::logs

#include "logs/field.h"

namespace pellwin::logs {
namespace {

TEST(Field, DurationsAsText) {
    using namespace std::chrono;
    // Below a minute one unit with a decimal fraction is used, so 1500 ms is 1.5s. From a minute
    // up the smaller units are written even when zero, as in 2m0s and 1h0m5s.
    struct Row {
        nanoseconds d;
        const char* want;
    } rows[] = {
        {nanoseconds(0), "0s"},          {nanoseconds(999), "999ns"},      {nanoseconds(1500), "1.5µs"},
        {milliseconds(100), "100ms"},    {milliseconds(1500), "1.5s"},     {minutes(2), "2m0s"},
        {hours(1) + seconds(5), "1h0m5s"}, {-milliseconds(250), "-250ms"},
    };
    for (const auto& r : rows) EXPECT_EQ(DurationText(r.d), r.want) << r.d.count();
    // The field holds the finished text but keeps its own type, which sets it apart from a plain
    // string.
    EXPECT_EQ(MakeField("t", std::chrono::milliseconds(1500)).str, "1.5s");
    EXPECT_EQ(MakeField("t", std::chrono::milliseconds(1500)).type, Field::Type::Duration);
}

}  // namespace
}  // namespace pellwin::logs
