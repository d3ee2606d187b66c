// ctest-labels: tsan
// The one conversion between day-query spans and the facade's fragments:
// round trips under UTC and under a zone with daylight saving (at both of
// its changes), the local reading of a camera's text, and invalid
// date-times. The zone is set for this process only.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>

#include <cstdlib>
#include <ctime>

#include "core_base/devicerecords.h"
#include "core_common/wyvmessageparse.h"

namespace {

void useZone(const char* tz) {
    qputenv("TZ", QByteArray(tz));
    tzset();
}

constexpr int64_t kUtc_2024_05_05_0800 = 1714896000;
// Central Europe: summer time from the last Sunday of March, 02:00 local, to
// the last Sunday of October, 03:00 local.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

TEST(VodSpanConversion, RoundTripsUnderUtcAndADaylightSavingZone) {
    const int64_t spring = 1711846800;  // 2024-03-31 01:00 UTC, the hour local clocks skip
    const int64_t autumn = 1729988400;  // 2024-10-27 00:20 UTC, an hour local clocks show twice
    struct Case {
        const char* zone;
        int64_t begin, end;
        const char* localBegin;
    } const cases[] = {
        {"UTC", kUtc_2024_05_05_0800, kUtc_2024_05_05_0800 + 600, "20240505T080000"},
        {"UTC", 0, 1, "19700101T000000"},
        {kCentralEurope, kUtc_2024_05_05_0800, kUtc_2024_05_05_0800 + 600, "20240505T100000"},
        {kCentralEurope, spring - 1800, spring + 1800, "20240331T013000"},
        {kCentralEurope, autumn, autumn + 3600, "20241027T022000"},
        {kCentralEurope, autumn + 3600, autumn + 7200, "20241027T022000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.localBegin);
        useZone(c.zone);
        const VodDaySpan span{c.begin, c.end};
        const VodFragment fragment = vodFragmentFromSpan(span);
        EXPECT_EQ(fragment.begin.timeSpec(), Qt::LocalTime);
        EXPECT_EQ(fragment.begin.toString("yyyyMMdd'T'HHmmss"), QString(c.localBegin));
        const VodDaySpan back = vodSpanFromFragment(fragment);
        EXPECT_EQ(back.begin, c.begin);
        EXPECT_EQ(back.end, c.end);
    }
    useZone("UTC");
}

// A camera's text, read as local time by the day parser, and the fragment
// made of it show the same wall-clock time.
TEST(VodSpanConversion, TheCamerasTextReadsBackAsItsLocalTime) {
    for (const char* zone : {"UTC", kCentralEurope}) {
        SCOPED_TRACE(zone);
        useZone(zone);
        const char text[] = "{\"SumNum\":1,\"VodList\":[{\"BeginTime\":\"20240505T100000\",\"EndTime\":\"20240505T103000\"}]}";
        VodQueryDayResult result;
        ASSERT_EQ(WyvMessageParse::parseVodQueryDayResult(text, sizeof text - 1, result), 0);
        ASSERT_EQ(result.spans.size(), 1);
        const VodFragment fragment = vodFragmentFromSpan(result.spans[0]);
        EXPECT_EQ(fragment.begin.toString("yyyyMMdd'T'HHmmss"), QString("20240505T100000"));
        EXPECT_EQ(fragment.end.toString("yyyyMMdd'T'HHmmss"), QString("20240505T103000"));
        EXPECT_EQ(fragment.end.toSecsSinceEpoch() - fragment.begin.toSecsSinceEpoch(), 1800);
    }
    useZone("UTC");
}

TEST(VodSpanConversion, AnInvalidDateTimeReadsAsZero) {
    const VodDaySpan span = vodSpanFromFragment(VodFragment{});
    EXPECT_EQ(span.begin, 0);
    EXPECT_EQ(span.end, 0);
    // Date-times in another time zone convert by their moment.
    const VodFragment utc{QDateTime::fromSecsSinceEpoch(kUtc_2024_05_05_0800, Qt::UTC), QDateTime()};
    EXPECT_EQ(vodSpanFromFragment(utc).begin, kUtc_2024_05_05_0800);
}

}  // namespace
