// The Exec value for a program path: the exact text written, and that the
// Desktop Entry rules read it back to that path and nothing else.
#include <gtest/gtest.h>

#include "ostrel/desktopexec.h"

namespace {

using ostrel::autostart::execValueFor;
using ostrel::autostart::parseExecValue;

// One path with its expected file text; name also becomes the suffix of the generated test's name.
struct PathCase {
    const char *name;
    std::string program;
    std::string exec;  // as it stands in the file after "Exec="
};

class ExecValue : public ::testing::TestWithParam<PathCase>
{
};

// Checks both directions on the same text, so a writer and a reader that shared one mistake would
// still fail against the literal exec. The size is asserted before args[0] is read.
TEST_P(ExecValue, WrittenAndReadBack)
{
    const PathCase &c = GetParam();
    EXPECT_EQ(execValueFor(c.program), c.exec);
    std::vector<std::string> args;
    ASSERT_TRUE(parseExecValue(c.exec, args));
    ASSERT_EQ(args.size(), 1u);
    EXPECT_EQ(args[0], c.program);
}

// Two layers of escaping meet here. Quoting puts a backslash before a quote, backtick, dollar or
// backslash, then the file's string escape doubles each backslash: a"b becomes a\"b and then
// a\\"b, while one backslash ends as four. A percent sign is doubled, and a tab turns into \t.
INSTANTIATE_TEST_SUITE_P(
    Paths, ExecValue,
    ::testing::Values(PathCase{"plain", "/opt/ostrel/app/Ostrel", R"("/opt/ostrel/app/Ostrel")"},
                      PathCase{"space", "/home/u/my apps/Ostrel", R"("/home/u/my apps/Ostrel")"},
                      PathCase{"quote", "/home/u/a\"b/Ostrel", R"("/home/u/a\\"b/Ostrel")"},
                      PathCase{"percent", "/home/u/100%/Ostrel", R"("/home/u/100%%/Ostrel")"},
                      PathCase{"dollar", "/home/u/$HOME/Ostrel", R"("/home/u/\\$HOME/Ostrel")"},
                      PathCase{"backslash", "/home/u/a\\b/Ostrel", R"("/home/u/a\\\\b/Ostrel")"},
                      PathCase{"backtick", "/home/u/`x`/Ostrel", R"("/home/u/\\`x\\`/Ostrel")"},
                      PathCase{"all", "/tmp/a b/\"q\" 50% $x/Ostrel", R"("/tmp/a b/\\"q\\" 50%% \\$x/Ostrel")"},
                      PathCase{"tab", "/tmp/a\tb/Ostrel", R"("/tmp/a\tb/Ostrel")"},
                      PathCase{"hash and semicolon", "/tmp/#1;x/Ostrel", R"("/tmp/#1;x/Ostrel")"}),
    [](const ::testing::TestParamInfo<PathCase> &info) {
        // Test names may hold only letters, digits and underscores, so "hash and semicolon"
        // becomes hash_and_semicolon.
        std::string name = info.param.name;
        for (char &c : name) {
            c = c == ' ' ? '_' : c;
        }
        return name;
    });

TEST(ExecValueReading, BrokenValuesAreRefused)
{
    std::vector<std::string> args;
    // In order: an unclosed quote, a single backslash before a quote where the file form has two,
    // a field code, a trailing backslash and an unknown escape.
    for (const char *bad : {R"("/opt/Ostrel)", R"("/opt/a\"b")", "/opt/Ostrel %f", "/opt/Ostrel\\", "\\q"}) {
        EXPECT_FALSE(parseExecValue(bad, args)) << bad;
    }
    // The \s escape stands for a space and is decoded before the split, so c\sd yields two
    // arguments.
    ASSERT_TRUE(parseExecValue(R"(/opt/Ostrel "a b" c\sd)", args));
    EXPECT_EQ(args, (std::vector<std::string>{"/opt/Ostrel", "a b", "c", "d"}));
}

}  // namespace
