#include "vodtimeline.h"

#include <algorithm>

namespace VodTimeline {

namespace {

// Seconds since 1970 that a QDateTime can hold and a calendar can show.
constexpr qint64 MaxSecs = 253402300799LL;  // 9999-12-31 23:59:59 UTC
constexpr qint64 MinSecs = -62135596800LL;  // 0001-01-01 00:00:00 UTC

QDateTime localOf(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(std::clamp(secs, MinSecs, MaxSecs), Qt::LocalTime);
}

int secondsOfDay(const QTime &time)
{
    return std::clamp(time.msecsSinceStartOfDay() / 1000, 0, LastSecondOfDay);
}

}  // namespace

quint32 visibleDays(quint32 days, int year, int month, const QDate &today)
{
    if (!today.isValid() || year != today.year() || month != today.month()) {
        return days;
    }
    const quint64 keep = (quint64(1) << today.day()) - 1;
    return quint32(quint64(days) & keep);
}

Bar barOf(qint64 beginSecs, qint64 endSecs, const QDate &day)
{
    Bar bar;
    if (!day.isValid() || endSecs < beginSecs) {
        return bar;
    }
    const QDateTime b = localOf(beginSecs);
    const QDateTime e = localOf(endSecs);
    const qint64 before = b.date().daysTo(day);
    const qint64 after = day.daysTo(e.date());
    if ((before != 0 && before != 1) || (after != 0 && after != 1)) {
        return bar;
    }
    bar.start = before == 1 ? 0 : secondsOfDay(b.time());
    bar.end = after == 1 ? LastSecondOfDay : secondsOfDay(e.time());
    // A clock turned back inside the span can put its local end before its
    // local begin; the bar still comes out ordered.
    if (bar.end < bar.start) {
        std::swap(bar.start, bar.end);
    }
    bar.drawn = true;
    return bar;
}

int cursorOf(qlonglong msecs)
{
    const qint64 day = 86400000LL;
    qint64 ofDay = msecs % day;
    if (ofDay < 0) {
        ofDay += day;
    }
    return int(ofDay / 1000);
}

}  // namespace VodTimeline
