// The gzip body reader: members, truncation, garbage and the cap on the
// inflated size.
#include <gtest/gtest.h>

#include "httpserver/gzipbody.h"
#include "support/agent_under_test.h"

namespace pellwin::httpserver {
namespace {

using testsupport::Gzip;

// The cap counts the output of all members together: two members of 3000 bytes each fit under
// 4096, but their 6000 are TooLarge. The cap itself is allowed, so 4096 bytes pass and 4097 do
// not.
TEST(GzipBody, InflatesUnderTheCapOnly) {
    const std::string text = R"({"session_id":"s","did":"d"})";
    struct Row {
        const char* what;
        std::string in;
        uint64_t limit;
        GzipOutcome outcome;
        std::string out;
    } rows[] = {
        {"one member", Gzip(text), 1024, GzipOutcome::Ok, text},
        {"two members", Gzip("ab") + Gzip("cd"), 1024, GzipOutcome::Ok, "abcd"},
        {"an empty member", Gzip(""), 1024, GzipOutcome::Ok, ""},
        {"exactly the cap", Gzip(std::string(4096, 'z')), 4096, GzipOutcome::Ok, std::string(4096, 'z')},
        {"one past the cap", Gzip(std::string(4097, 'z')), 4096, GzipOutcome::TooLarge, ""},
        {"the second member past the cap", Gzip(std::string(3000, 'a')) + Gzip(std::string(3000, 'b')), 4096,
         GzipOutcome::TooLarge, ""},
        {"truncated", Gzip(text).substr(0, 12), 1024, GzipOutcome::Corrupt, ""},
        {"no trailer", Gzip(text).substr(0, Gzip(text).size() - 4), 1024, GzipOutcome::Corrupt, ""},
        {"garbage after a member", Gzip(text) + "trailing", 1024, GzipOutcome::Corrupt, ""},
        {"not gzip", text, 1024, GzipOutcome::Corrupt, ""},
        {"nothing", "", 1024, GzipOutcome::Corrupt, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Starting from a filled string shows that the reader replaces what was there, and that a
        // refusal leaves it empty.
        std::string out = "left over";
        EXPECT_EQ(InflateGzip(r.in, r.limit, out), r.outcome);
        EXPECT_EQ(out, r.out);
    }
}

TEST(GzipBody, ABombIsRefusedWithoutKeepingIt) {
    // 256 MiB of zeros in well under 1 MiB.
    const std::string bomb = testsupport::GzipRepeated('\0', 256u << 20);
    // Keeps the input itself small, so that the case really is a small body with a huge result.
    ASSERT_LT(bomb.size(), 1u << 20);
    std::string out;
    // The cap is a quarter of the 256 MiB the body would inflate to.
    EXPECT_EQ(InflateGzip(bomb, 64u << 20, out), GzipOutcome::TooLarge);
    // Capacity is checked because a string that was filled and then cleared has size 0 but can
    // still hold its memory.
    EXPECT_LT(out.capacity(), 1u << 20) << "nothing was reserved for it";
}

// The whole value has to be the one name once outer blanks are dropped; a list that contains gzip
// does not count.
TEST(GzipBody, TheEncodingNameAnyCaseAndBlanks) {
    for (const char* yes : {"gzip", "GZIP", " gzip ", "Gzip"}) EXPECT_TRUE(IsGzipEncoding(yes)) << yes;
    for (const char* no : {"", "deflate", "gzip, deflate", "x-gzip", "gzipped"}) EXPECT_FALSE(IsGzipEncoding(no)) << no;
}

}  // namespace
}  // namespace pellwin::httpserver
