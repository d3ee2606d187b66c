#ifndef SCHEDULETIME_H
#define SCHEDULETIME_H

// Whether a moment lies inside the weekly record schedule: the weekday's
// spans, Monday first, each covering Begin <= minute < End.

#include <QDateTime>

#include "db/configrecords.h"

namespace ScheduleTime {

const QList<RecordTimeSpan> &spansOf(const RecordTimeConfig &config, int weekday);
QList<RecordTimeSpan> &spansOf(RecordTimeConfig &config, int weekday);
bool inForce(const RecordTimeConfig &config, const QDateTime &now);

}  // namespace ScheduleTime

#endif  // SCHEDULETIME_H
