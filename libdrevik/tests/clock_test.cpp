// Clocks, build time and sleeping. Only lower bounds on elapsed time, so a
// busy machine cannot make these fail.
#include <gtest/gtest.h>

#include <ctime>
#include "log_capture.h"

#include "system/platform_os.h"
#include "utl_time.h"

TEST(Clocks, MonotonicClocksAdvanceWithSleep) {
    const uint64_t tick0 = sys_get_tickcount();
    const uint64_t ns0 = sys_get_time_ns();
    const uint64_t us0 = utl_get_time_us();
    const uint64_t ms0 = utl_get_time_ms();
    EXPECT_EQ(sys_sleep(0, 30), 0);  // the library's sleep is what is tested here, not a wait
    EXPECT_GE(sys_get_tickcount() - tick0, 29u);
    EXPECT_GE(sys_get_time_ns() - ns0, 29000000u);
    EXPECT_GE(utl_get_time_us() - us0, 29000u);
    EXPECT_GE(utl_get_time_ms() - ms0, 29u);
    // The tick and the utility clock are one clock.
    EXPECT_LE(utl_get_time_ms() - sys_get_tickcount(), 1000u);
    EXPECT_LE(utl_get_time_s() * 1000, utl_get_time_ms());

    const uint64_t before = utl_get_time_ms();
    // The library's sleep is what is tested here, not a wait.
    utl_msleep(20);
    EXPECT_GE(utl_get_time_ms() - before, 19u);
}

TEST(Clocks, LocalTimeMatchesTheSystem) {
    utl_time t{};
    utl_get_local_time(&t);
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    EXPECT_EQ(t.year, static_cast<uint32_t>(tm.tm_year + 1900));
    EXPECT_GE(t.month, 1u);
    EXPECT_LE(t.month, 12u);
    EXPECT_LT(t.millisecond, 1000u);
    utl_get_local_time(nullptr);
}

TEST(Clocks, BuildTimeText) {
    struct Row {
        const char* date;
        const char* time;
        const char* text;
    };
    const Row rows[] = {
        {"Jan  5 2024", "07:08:09", "2024-01-05 07:08:09"},
        {"Sep 10 2030", "00:00:00", "2030-09-10 00:00:00"},
        {"Dec 31 1999", "23:59:59", "1999-12-31 23:59:59"},
    };
    char out[32];
    for (const Row& row : rows) {
        utl_format_build_time(row.date, row.time, out, sizeof out);
        EXPECT_STREQ(out, row.text);
    }
    const std::string built = utl_get_build_time();
    EXPECT_TRUE(drevik_test::shapeMatches(built, "####-##-## ##:##:##")) << built;
    const int month = std::stoi(built.substr(5, 2));
    EXPECT_GE(month, 1);
    EXPECT_LE(month, 12);
}
