// A request's JSON in a log line: embedded while short, else a JSON string
// with its prefix and length, so the line stays valid and bounded.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "logs/boundedjson.h"
#include "lowutil/boundedtext.h"

namespace pellwin::logs {
namespace {

TEST(BoundedJson, ShortStaysJsonLongBecomesABoundedString) {
    EXPECT_EQ(BoundedJson(R"({"session_id":"s-1"})").text, R"({"session_id":"s-1"})");

    const std::string huge = R"({"session_id":")" + std::string(1 << 20, 'q') + R"(","quote":"\""})";
    const Json bounded = BoundedJson(huge);
    EXPECT_LT(bounded.text.size(), lowutil::LogValueBytes() + 64);
    rapidjson::Document d;
    d.Parse(bounded.text.c_str(), bounded.text.size());
    ASSERT_TRUE(d.IsString()) << bounded.text.substr(0, 80);
    const std::string inside(d.GetString(), d.GetStringLength());
    EXPECT_EQ(inside, lowutil::LogValue(huge));
    EXPECT_NE(inside.find("(" + std::to_string(huge.size()) + " bytes)"), std::string::npos);
}

}  // namespace
}  // namespace pellwin::logs
