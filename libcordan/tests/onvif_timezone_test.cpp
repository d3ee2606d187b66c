// ctest-labels: tsan
// POSIX zone texts as cameras state them: the offset of local time from UTC
// at a moment, with and without summer time, and texts that are no zone.
#include <gtest/gtest.h>

#include "onvif/onviftimezone.h"

namespace {

QDateTime utc(int y, int mo, int d, int h, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

}  // namespace

TEST(OnvifTimeZone, OffsetsAtAMoment) {
    const struct {
        const char* zone;
        QDateTime at;
        int hours;
        int minutes;
    } rows[] = {
        {"CST-8", utc(2024, 5, 5, 23), 8, 0},
        {"GMT-08:00", utc(2024, 5, 5, 23), 8, 0},
        {"EST5", utc(2024, 5, 5, 23), -5, 0},
        {"UTC0", utc(2024, 5, 5, 23), 0, 0},
        {"<+0530>-5:30", utc(2024, 1, 1, 0), 5, 30},
        {"NST3:30NDT", utc(2024, 1, 15, 12), -3, -30},
        // US rule by default: summer from the second Sunday of March, 02:00 local.
        {"EST5EDT", utc(2024, 3, 10, 6, 59, 59), -5, 0},
        {"EST5EDT", utc(2024, 3, 10, 7), -4, 0},
        {"EST5EDT,M3.2.0,M11.1.0", utc(2024, 11, 3, 5, 59, 59), -4, 0},
        {"EST5EDT,M3.2.0,M11.1.0", utc(2024, 11, 3, 6), -5, 0},
        // Last Sunday of March at 01:00 UTC, to the last Sunday of October at 01:00 UTC.
        {"CET-1CEST,M3.5.0,M10.5.0/3", utc(2024, 3, 31, 0, 59, 59), 1, 0},
        {"CET-1CEST,M3.5.0,M10.5.0/3", utc(2024, 3, 31, 1), 2, 0},
        {"CET-1CEST,M3.5.0,M10.5.0/3", utc(2024, 10, 27, 0, 59, 59), 2, 0},
        {"CET-1CEST,M3.5.0,M10.5.0/3", utc(2024, 10, 27, 1), 1, 0},
        // Southern summer spans the new year.
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", utc(2024, 1, 10, 0), 11, 0},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", utc(2024, 7, 10, 0), 10, 0},
        // Julian day rules: day 60 is 1 March in every year (no 29 February).
        {"XST3XDT,J60,J300", utc(2024, 3, 1, 5, 0, 0), -2, 0},
        {"XST3XDT,J60,J300", utc(2024, 2, 29, 12), -3, 0},
        {"XST3XDT,59,299", utc(2024, 2, 29, 12), -2, 0},
    };
    for (const auto& r : rows) {
        int seconds = 12345;
        ASSERT_TRUE(OnvifTimeZone::utcOffset(r.zone, r.at, &seconds)) << r.zone;
        EXPECT_EQ(seconds, r.hours * 3600 + r.minutes * 60) << r.zone << " at " << r.at.toString().toStdString();
    }
}

TEST(OnvifTimeZone, TextsThatAreNoZone) {
    for (const char* zone : {"", "CST", "C-8", "Asia/Shanghai", "CST-25", "CST-8:61", "CST-8CDT,M13.1.0,M1.1.0",
                             "CST-8CDT,M3.6.0,M10.1.0", "CST-8CDT,M3.1.7,M10.1.0", "CST-8CDT,J0,J10",
                             "CST-8CDT,M3.2.0", "CST-8CDT,M3.2.0,M11.1.0,", "<+05>-5x", "<ab>1", "CST-8 "}) {
        int seconds = 777;
        EXPECT_FALSE(OnvifTimeZone::utcOffset(zone, utc(2024, 5, 5, 12), &seconds)) << zone;
        EXPECT_EQ(seconds, 777) << zone;
    }
    int seconds = 0;
    EXPECT_FALSE(OnvifTimeZone::utcOffset("CST-8", QDateTime(), &seconds));
    EXPECT_FALSE(OnvifTimeZone::utcOffset(QString(200, QLatin1Char('A')) + "-8", utc(2024, 1, 1, 0), &seconds));
}
