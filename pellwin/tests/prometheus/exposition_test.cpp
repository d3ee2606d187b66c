// The text exposition: families, escapes and numbers, read back by the
// strict reader and checked by promtool.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "promtool.h"
#include "prometheus/registry.h"
#include "prometheus/text.h"
#include "textreader.h"

namespace pellwin::prometheus {
namespace {

using testing::FindFamily;
using testing::ReadExposition;

// Builds a family for the tests. The default of two labels means that callers pass two values with
// each Set or Add. EXPECT is used because gtest's ASSERT macros need a function returning void;
// after a failure the caller gets a null pointer.
FamilyPtr make(const std::string& name, Kind kind, std::vector<std::string> labels = {"micro", "region"},
               const std::string& help = "help") {
    auto f = Family::Make(name, help, kind, std::move(labels));
    EXPECT_TRUE(f.ok()) << name;
    return f.ok() ? f.value() : nullptr;
}

// A colon may stand in a metric name, even first, but not in a label name. Labels starting with
// two underscores are reserved, and a label may not occur twice. Help may be empty or hold any
// valid UTF-8; the bytes ff fe are not valid.
TEST(Family, NamesAndLabelsAreChecked) {
    struct Case {
        std::string name;
        std::vector<std::string> labels;
        std::string help;
        bool ok;
    };
    const Case cases[] = {
        {"pellora_rpc_count", {"micro", "region"}, "h", true},
        {"a:b_c9", {}, "", true},
        {":colon_first", {"_x"}, "h", true},
        {"", {}, "h", false},
        {"9starts_with_digit", {}, "h", false},
        {"has-dash", {}, "h", false},
        {"has space", {}, "h", false},
        {"ok", {"bad-label"}, "h", false},
        {"ok", {"__reserved"}, "h", false},
        {"ok", {"a", "a"}, "h", false},
        {"ok", {"a:b"}, "h", false},
        {"ok", {}, std::string("\xff\xfe", 2), false},
        {"ok", {}, "\xe4\xb8\xad", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Family::Make(c.name, c.help, Kind::Gauge, c.labels).ok(), c.ok) << "name " << c.name;
}

// A registered family without series leaves out its HELP and TYPE lines as well. Setting a value
// of 0 is enough to create the series. Label values are matched to the names by position, so ms
// goes to micro and eu to region.
TEST(Family, WritesNothingBeforeItsFirstSeries) {
    Registry reg;
    auto g = make("pellora_tcp_count", Kind::Gauge);
    ASSERT_TRUE(reg.Register(g).ok());
    EXPECT_EQ(reg.Gather(), "");
    ASSERT_TRUE(g->Set({"ms", "eu"}, 0).ok());
    EXPECT_EQ(reg.Gather(),
              "# HELP pellora_tcp_count help\n# TYPE pellora_tcp_count gauge\n"
              "pellora_tcp_count{micro=\"ms\",region=\"eu\"} 0\n");
}

TEST(Family, KindsAndLabelCountsAreEnforced) {
    auto c = make("c", Kind::Counter);
    auto g = make("g", Kind::Gauge);
    EXPECT_FALSE(c->Set({"a", "b"}, 1).ok()) << "a counter is not set";
    EXPECT_FALSE(c->Add({"a", "b"}, -1).ok()) << "a counter does not go down";
    // NaN needs its own check, because NaN < 0 is false and a test for negative amounts would let
    // it through.
    EXPECT_FALSE(c->Add({"a", "b"}, std::nan("")).ok());
    EXPECT_FALSE(g->Set({"a"}, 1).ok()) << "one value for two labels";
    // The bytes c0 af encode a slash in two bytes, which UTF-8 forbids.
    EXPECT_FALSE(g->Set({"a", std::string("\xc0\xaf", 2)}, 1).ok()) << "overlong UTF-8";
    ASSERT_TRUE(c->Add({"a", "b"}, 2).ok());
    ASSERT_TRUE(c->Add({"a", "b"}, 3).ok());
    // 2 + 3 is 5, so the Set and Add calls refused above on the same labels left nothing behind.
    EXPECT_EQ(c->Value({"a", "b"}), 5);
    ASSERT_TRUE(g->Add({"a", "b"}, -4).ok()) << "a gauge may go down";
    EXPECT_EQ(g->Value({"a", "b"}), -4);
    // A series that does not exist reads as 0, so Value cannot tell it from one that was set to 0.
    EXPECT_EQ(g->Value({"x", "y"}), 0);
}

// The name alone decides: a counter is refused beside a gauge of the same name. Neither that
// refusal nor the null pointer changes the size.
TEST(Registry, RefusesASecondFamilyOfTheSameName) {
    Registry reg;
    ASSERT_TRUE(reg.Register(make("same", Kind::Gauge)).ok());
    EXPECT_FALSE(reg.Register(make("same", Kind::Counter)).ok());
    EXPECT_FALSE(reg.Register(nullptr).ok());
    EXPECT_EQ(reg.Size(), 1u);
}

TEST(Text, ValuesKeepTheirKind) {
    struct Case {
        double v;
        std::string text;
    };
    const Case cases[] = {
        {0, "0"},
        {10, "10"},
        {-3, "-3"},
        {1.5, "1.5"},
        {0.1, "0.1"},
        {9007199254740992.0, "9007199254740992"},
        {1e300, "1e+300"},
        {std::numeric_limits<double>::infinity(), "+Inf"},
        {-std::numeric_limits<double>::infinity(), "-Inf"},
        {std::nan(""), "NaN"},
    };
    // Whole numbers have no fraction part, and 2^53 is still written in full. Comparing texts also
    // makes the NaN row possible, as NaN is not equal to itself.
    for (const auto& c : cases) EXPECT_EQ(FormatValue(c.v), c.text);
}

TEST(Text, HelpAndLabelValuesAreEscapedAndReadBack) {
    Registry reg;
    // Holds a backslash, a line feed, quotes and a trailing space. In help text the first two are
    // escaped while the quotes stay bare; in a label value the quotes are escaped too. The
    // trailing space must survive the reading back.
    const std::string help = "back\\slash\nnew \"quoted\" line ";
    const std::string label = "q\"uote\\back\nline";
    auto f = make("escaped", Kind::Gauge, {"micro", "region"}, help);
    ASSERT_TRUE(reg.Register(f).ok());
    ASSERT_TRUE(f->Set({label, "r"}, 2.25).ok());
    const std::string text = reg.Gather();
    // In these raw strings the backslashes are literal characters: \n stands for a backslash and
    // an n, as written in the exposition.
    EXPECT_NE(text.find(R"(# HELP escaped back\\slash\nnew "quoted" line )"), std::string::npos) << text;
    EXPECT_NE(text.find(R"(micro="q\"uote\\back\nline")"), std::string::npos) << text;

    auto parsed = ReadExposition(text);
    ASSERT_TRUE(parsed.ok()) << parsed.error().text() << "\n" << text;
    const auto* fam = FindFamily(parsed.value(), "escaped");
    ASSERT_NE(fam, nullptr);
    EXPECT_EQ(fam->help, help);
    EXPECT_EQ(fam->type, "gauge");
    ASSERT_EQ(fam->samples.size(), 1u);
    EXPECT_EQ(fam->samples[0].labels.at("micro"), label);
    EXPECT_EQ(fam->samples[0].value, 2.25);

    auto verdict = testing::CheckMetrics(text);
    // Comes last so that the checks with the reader have already run on a machine without
    // promtool; the test is then reported as skipped.
    if (!verdict.ran) GTEST_SKIP() << "/usr/bin/promtool is not installed (Debian package prometheus)";
    EXPECT_EQ(verdict.exitCode, 0) << verdict.output;
}

// The reader must refuse what a faulty writer could produce, or the checks
// built on it prove nothing.
TEST(TextReader, RefusesMalformedText) {
    // A valid opening for a gauge m. Most cases add one faulty piece to it, so the refusal can be
    // put down to that piece.
    const char* head = "# HELP m h\n# TYPE m gauge\n";
    const std::string cases[] = {
        std::string(head) + "m 1",                             // no final line feed
        "m 1\n",                                               // sample before HELP
        "# TYPE m gauge\nm 1\n",                               // TYPE without HELP
        std::string(head) + "\n",                              // empty line
        std::string(head) + "m{a=\"x\\t\"} 1\n",               // unknown escape
        std::string(head) + "m{a=\"x\"} 1\nm{a=\"x\"} 2\n",    // series twice
        std::string(head) + "m{a=\"x\",} 1\n",                 // trailing comma
        std::string(head) + "m{a=\"x\" 1\n",                   // label set not closed
        std::string(head) + "m one\n",                         // bad value
        std::string(head) + "other 1\n",                       // sample outside its family
        std::string(head) + "m 1\n# HELP m h\n# TYPE m gauge\nm 2\n",  // family again
        std::string(head),                                     // family without samples
        "# HELP m h\n# TYPE m histogram\nm 1\n",               // kind not written here
        std::string(head) + "m{__x=\"v\"} 1\n",                // reserved label
    };
    for (const auto& c : cases) EXPECT_FALSE(ReadExposition(c).ok()) << c;
    // The counterpart to the refusals: the same opening with a sound sample must be read,
    // otherwise a reader that refuses everything would pass. It also covers an exponent, -1.5e3
    // being -1500, and a trailing timestamp.
    auto good = ReadExposition(std::string(head) + "m{a=\"x\"} -1.5e3 1700000000\n");
    ASSERT_TRUE(good.ok()) << good.error().text();
    EXPECT_EQ(good.value()[0].samples[0].value, -1500);
}

}  // namespace
}  // namespace pellwin::prometheus
