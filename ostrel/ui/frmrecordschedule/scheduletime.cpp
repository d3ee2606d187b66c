/*
 * Picks a weekday's span list from the weekly configuration and tests whether the current minute
 * of the day falls inside one of its spans.
 */
#include "scheduletime.h"

namespace ScheduleTime {

const QList<RecordTimeSpan> &spansOf(const RecordTimeConfig &config, int weekday)
{
    switch (weekday) {
    case 1:
        return config.Monday;
    case 2:
        return config.Tuesday;
    case 3:
        return config.Wednesday;
    case 4:
        return config.Thursday;
    case 5:
        return config.Friday;
    case 6:
        return config.Saturday;
    // Qt numbers Sunday 7; any other number outside 1 to 6 lands here too.
    default:
        return config.Sunday;
    }
}

QList<RecordTimeSpan> &spansOf(RecordTimeConfig &config, int weekday)
{
    // The cast only gives back the write access the caller's own config already had.
    return const_cast<QList<RecordTimeSpan> &>(spansOf(static_cast<const RecordTimeConfig &>(config), weekday));
}

bool inForce(const RecordTimeConfig &config, const QDateTime &now)
{
    const int minute = now.time().hour() * 60 + now.time().minute();
    for (const RecordTimeSpan &span : spansOf(config, now.date().dayOfWeek())) {
        // With a span of 480 to 1020, 16:59 (1019) is inside and 17:00 (1020) is not.
        if (span.Begin <= minute && minute < span.End) {
            return true;
        }
    }
    return false;
}

}  // namespace ScheduleTime
