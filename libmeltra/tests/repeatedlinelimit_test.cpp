// The limit on a repeated log line, on a clock the test moves: the first line
// goes out, repeats within the interval are counted, and the next line after
// it carries their count.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core_videobase/repeatedlinelimit.h"

TEST(RepeatedLineLimit, OneLinePerIntervalWithTheCountHeldBack) {
    int64_t now = 5000;
    RepeatedLineLimit limit(10000, [&] { return now; });
    struct Step {
        int64_t at;
        bool out;
        const char* suffix;
    } const steps[] = {
        {5000, true, ""},                                  // the first line
        {5000, false, ""},    {9000, false, ""}, {14999, false, ""},
        {15000, true, " (3 more in the last 10 s)"},      // the interval has passed
        {15001, false, ""},
        {40000, true, " (1 more in the last 25 s)"},      // a quiet time, then one more
        {60000, true, ""},                                 // nothing held back
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at);
        now = step.at;
        QString suffix = QStringLiteral("untouched");
        EXPECT_EQ(limit.pass(suffix), step.out);
        EXPECT_EQ(suffix, step.out ? QString::fromLatin1(step.suffix) : QStringLiteral("untouched"));
    }
}

TEST(RepeatedLineLimit, EachLimitCountsItsOwnLine) {
    int64_t now = 0;
    RepeatedLineLimit a(1000, [&] { return now; });
    RepeatedLineLimit b(1000, [&] { return now; });
    QString suffix;
    EXPECT_TRUE(a.pass(suffix));
    EXPECT_TRUE(b.pass(suffix)) << "another line is not a repeat";
    EXPECT_FALSE(a.pass(suffix));
    now = 1000;
    EXPECT_TRUE(b.pass(suffix));
    EXPECT_TRUE(suffix.isEmpty());
    EXPECT_TRUE(a.pass(suffix));
    EXPECT_EQ(suffix, QStringLiteral(" (1 more in the last 1 s)"));
}
