// The watchdog's reads split into its commands: joined, unknown, partial
// and mixed reads.
#include <gtest/gtest.h>

#include "ui/frmvideosystem/watchdogread.h"

namespace {

using T = WatchdogToken;

// An incomplete command at the end is dropped from the result: SHOW_CMDSHOW_CM gives one Show, and
// its last 7 bytes count for nothing.
TEST(WatchdogReadTest, AReadIsSplitIntoCommandsUntilTheFirstByteThatStartsNone)
{
    struct Case {
        QByteArray read;
        QList<WatchdogToken> tokens;
    };
    // The row with the NUL byte states its length, 8 + 1 + 8 = 17; built from the bare literal,
    // the array would end at the NUL and never test what follows it.
    const Case cases[] = {
        {"SHOW_CMD", {T::Show}},
        {"SHOW_CMDSHOW_CMD", {T::Show, T::Show}},
        {"TEST_CRASH", {T::TestCrash}},
        {"TEST_CRASHSHOW_CMD", {T::TestCrash, T::Show}},
        {"SHOW_CMDTEST_CRASHSHOW_CMD", {T::Show, T::TestCrash, T::Show}},
        {"", {}},
        {"show_cmd", {}},
        {"SHOW_CM", {}},
        {"SHOW_CMDSHOW_CM", {T::Show}},
        {"xSHOW_CMD", {}},
        {"SHOW_CMD SHOW_CMD", {T::Show}},
        {QByteArray("SHOW_CMD\0SHOW_CMD", 17), {T::Show}},
        {"SHOW_CMDSHOW_CMDTEST", {T::Show, T::Show}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.read.toStdString());
        EXPECT_EQ(splitWatchdogRead(c.read), c.tokens);
    }
}

}  // namespace
