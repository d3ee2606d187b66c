#include "logs/redact.h"

#include <gtest/gtest.h>

#include <string>

namespace pellwin::logs {
namespace {

TEST(Redact, SecretNamesAnyCase) {
    for (const char* k : {"pass", "PASSWORD", "User_Pass", "seelog_pass", "signkey", "did_signkey", "sign_key",
                          "session_key", "access_signkey", "access_token", "client_seckey", "access_keysecret",
                          "security_token", "dec_key", "private_config"})
        EXPECT_TRUE(IsSecretKey(k)) << k;
    for (const char* k : {"passport", "user", "token", "key", ""}) EXPECT_FALSE(IsSecretKey(k)) << k;
}

TEST(Redact, JsonAtAnyDepth) {
    std::string out;
    ASSERT_TRUE(RedactJson(R"({"a":{"b":[{"signkey":"s1"},{"x":1}]},"Password":{"deep":true},"ok":"v"})", out));
    EXPECT_EQ(out, R"({"a":{"b":[{"signkey":"[redacted]"},{"x":1}]},"Password":"[redacted]","ok":"v"})");
    EXPECT_FALSE(RedactJson("{broken", out));
    EXPECT_FALSE(RedactJson(R"({"a":1} trailing)", out));
    // Very deep documents are refused rather than walked.
    std::string deep(1000, '[');
    deep += std::string(1000, ']');
    EXPECT_FALSE(RedactJson(deep, out));
    std::string nested = "{\"signkey\":1,\"n\":" + std::string(200, '[') + std::string(200, ']') + "}";
    ASSERT_TRUE(RedactJson(nested, out));
    EXPECT_EQ(out.find("\"signkey\":1"), std::string::npos);
}

}  // namespace
}  // namespace pellwin::logs
