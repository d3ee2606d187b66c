// The agent's 17-digit local times read into whole seconds since 1970 and
// written back: instants before 1970 with milliseconds, the epoch, later
// times and the edges of the accepted years, under zones with fixed offsets.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>
#include <QVariant>

#include <cstdlib>
#include <ctime>

#include "core_cloud/qorv/qorvhistorytime.h"

namespace {

void useZone(const char* tz) {
    // The zone is process-wide state and outlives the test that set it. tzset makes the C library
    // take up the new value of TZ at once, so both steps come before any conversion.
    qputenv("TZ", QByteArray(tz));
    tzset();
}

// Fixed offsets, so that every year reads the same way.
constexpr const char* kUtc = "UTC0";
// POSIX zone strings count hours west of Greenwich, so JST-9 is nine hours ahead of UTC and XST8
// eight hours behind: 09:00 on 1 January in the first and 16:00 on 31 December in the second are
// both second 0.
constexpr const char* kTokyo = "JST-9";
constexpr const char* kWest = "XST8";

struct Row {
    const char* zone;
    const char* digits;
    qint64 seconds;
};

TEST(HistoryTime, ReadsWholeSecondsRoundedDownAndWritesTheSameDigitsBack) {
    // Milliseconds round towards the past, not towards zero: 19691231235958500 is 1.5 seconds
    // before the epoch and reads as -2, while 19700101000000999 reads as 0.
    const Row rows[] = {
        {kUtc, "19700101000000000", 0},
        {kUtc, "19700101000000001", 0},
        {kUtc, "19700101000000999", 0},
        {kUtc, "19691231235959999", -1},
        {kUtc, "19691231235959001", -1},
        {kUtc, "19691231235959000", -1},
        {kUtc, "19691231235958500", -2},
        {kUtc, "19690720201718500", -14182962},
        {kUtc, "19000101000000500", -2208988800},
        {kUtc, "20240102030405006", 1704164645},
        {kUtc, "10000101000000000", -30610224000},
        {kUtc, "99991231235959999", 253402300799},
        {kTokyo, "19700101090000000", 0},
        {kTokyo, "19700101085959500", -1},
        {kTokyo, "19691231235959999", -32401},
        {kTokyo, "10000101000000001", -30610256400},
        {kWest, "19691231160000000", 0},
        {kWest, "19691231155959999", -1},
        {kWest, "99991231235959999", 253402329599},
    };
    for (const Row& row : rows) {
        useZone(row.zone);
        const QString digits = QString::fromLatin1(row.digits);
        // Each reading goes in as text and as a 64-bit integer, and both forms must give the same
        // second.
        for (const QVariant& value : {QVariant(digits), QVariant(digits.toLongLong())}) {
            // No row expects 12345, so a call that returned true without storing a result would
            // show up.
            qint64 seconds = 12345;
            ASSERT_TRUE(QorvHistoryTime::toSeconds(value, seconds)) << row.zone << " " << row.digits;
            EXPECT_EQ(seconds, row.seconds) << row.zone << " " << row.digits;
        }
        // The writer gets the whole second back, so the milliseconds read 000.
        const qint64 back = QorvHistoryTime::toNumber(QDateTime::fromSecsSinceEpoch(row.seconds));
        EXPECT_EQ(back, digits.toLongLong() / 1000 * 1000) << row.zone << " " << row.digits;
    }
    useZone(kUtc);
}

TEST(HistoryTime, RefusesWhatIsNotSeventeenDigitsOfAYearItCanWriteBack) {
    useZone(kUtc);
    // The value given as a double lies above 2^53, where doubles no longer hold every integer.
    // Near it they are 4 apart, so it becomes 19691231235960000, with 60 in the place of the
    // seconds.
    const QVariant refused[] = {
        QVariant(QStringLiteral("09991231235959999")),  // year 999: written back as 16 digits
        QVariant(QStringLiteral("00000101000000000")),
        QVariant(QStringLiteral("00010101000000000")),
        QVariant(qlonglong(999123123595999)),
        QVariant(QStringLiteral("19691231235959")),
        QVariant(QStringLiteral("199912312359599990")),
        QVariant(QStringLiteral("-1969123123595999")),
        QVariant(QStringLiteral("1969123123595999x")),
        QVariant(QStringLiteral("19691301000000000")),
        QVariant(QStringLiteral("19691231240000000")),
        QVariant(19691231235959999.0),
        QVariant(),
    };
    for (const QVariant& value : refused) {
        qint64 seconds = 12345;
        EXPECT_FALSE(QorvHistoryTime::toSeconds(value, seconds)) << value.toString().toStdString();
        // A refusal must leave the caller's variable as it was.
        EXPECT_EQ(seconds, 12345) << value.toString().toStdString();
    }
}

}  // namespace
