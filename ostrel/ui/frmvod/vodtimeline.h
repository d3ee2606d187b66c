#ifndef VODTIMELINE_H
#define VODTIMELINE_H

// The arithmetic of the playback page's calendar and day timeline: which
// days of a month answer may carry marks, and where a recorded span lands on
// the 24-hour rule of the chosen day. No Qt objects, no clock: the page and
// its fuzz target feed it.

#include <QDate>
#include <QDateTime>
#include <QtGlobal>

namespace VodTimeline {

// The last second a bar can reach: 23:59:59.
constexpr int LastSecondOfDay = 86399;

// The month answer's day bits that may show. In the month of `today` only
// the days up to and including today keep their bit; any other month keeps
// all 31. The mask is built in 64 bits, so the 31st keeps day 31.
quint32 visibleDays(quint32 days, int year, int month, const QDate &today);

// A span on the rule of `day`, in local seconds of that day.
struct Bar {
    bool drawn = false;  // false: the span lies outside the day and its neighbours
    int start = 0;
    int end = 0;
};

// The bar for a span given in seconds since 1970, read as local date-times.
// A span that began the day before starts at 0, one that ends the next day
// ends at 23:59:59; one starting or ending further off, or ending before it
// begins, is not drawn. The
// result always lies inside 0..86399, with start not after end.
Bar barOf(qint64 beginSecs, qint64 endSecs, const QDate &day);

// The rule position (0..86399) of a playback position in milliseconds since
// 1970, read as UTC time of day.
int cursorOf(qlonglong msecs);

}  // namespace VodTimeline

#endif  // VODTIMELINE_H
